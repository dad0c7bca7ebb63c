#pragma once

namespace DkCef {

/** What a released key does in a browser: a sendVKClick code, the developer tools or nothing. */
class DkKeyTable final {
public:
    static constexpr int None = 0;
    static constexpr int DevTools = -1;

    static constexpr int F5 = 0x74;
    static constexpr int F12 = 0x7B;
    static constexpr int Tab = 0x09;
    static constexpr int W = 0x57;
    static constexpr int R = 0x52;
    static constexpr int Escape = 0x1B;

    /** For a key-up of the Windows virtual-key code vk: 1 to 5 for sendVKClick, DevTools or None. */
    static int action(int vk, bool ctrl, bool shift);
};

} // namespace DkCef

#include "dkkeytable.h"

namespace DkCef {

int DkKeyTable::action(int vk, bool ctrl, bool shift) {
    switch (vk) {
    case F5:
        return 1;
    case W:
        return ctrl ? 2 : None;
    case Tab:
        if (!ctrl)
            return None;
        return shift ? 3 : 4;
    case R:
        return ctrl ? 5 : None;
    case F12:
        return DevTools;
    default:
        return None;
    }
}

} // namespace DkCef

#pragma once

#include "cef_types.h"

#include <Qt>

class QKeyEvent;

namespace cefkeymap {

/** The Windows virtual-key code of a Qt key (0 when it has none). */
int windowsKeyCode(int qtKey, bool keypad);
/** EVENTFLAG_* bits of Qt's modifier state. */
uint32 eventFlags(Qt::KeyboardModifiers modifiers);
/** The keyboard handler's view of a Qt key event. */
CefKeyEvent keyEvent(const QKeyEvent& event, cef_key_event_type_t type);

} // namespace cefkeymap

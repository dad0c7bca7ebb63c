#include "cefkeymap.h"

#include <QKeyEvent>

namespace cefkeymap {

int windowsKeyCode(int qtKey, bool keypad) {
    if (keypad && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 0x60 + (qtKey - Qt::Key_0); // VK_NUMPAD0..9
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey; // '0'..'9' and 'A'..'Z' share their ASCII values
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09; // Shift+Tab arrives as Backtab
    case Qt::Key_Clear:
        return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Select:
        return 0x29;
    case Qt::Key_Print:
        return 0x2A;
    case Qt::Key_Execute:
        return 0x2B;
    case Qt::Key_SysReq:
        return 0x2C;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Help:
        return 0x2F;
    case Qt::Key_Meta:
        return 0x5B;
    case Qt::Key_Menu:
        return 0x5D;
    case Qt::Key_Sleep:
        return 0x5F;
    case Qt::Key_Asterisk:
        return keypad ? 0x6A : 0x38;
    case Qt::Key_Plus:
        return keypad ? 0x6B : 0xBB;
    case Qt::Key_Minus:
        return keypad ? 0x6D : 0xBD;
    case Qt::Key_Period:
        return keypad ? 0x6E : 0xBE;
    case Qt::Key_Slash:
        return keypad ? 0x6F : 0xBF;
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 0xBA;
    case Qt::Key_Equal:
        return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 0xBC;
    case Qt::Key_Underscore:
        return 0xBD;
    case Qt::Key_Greater:
        return 0xBE;
    case Qt::Key_Question:
        return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 0xDE;
    case Qt::Key_VolumeMute:
        return 0xAD;
    case Qt::Key_VolumeDown:
        return 0xAE;
    case Qt::Key_VolumeUp:
        return 0xAF;
    case Qt::Key_MediaNext:
        return 0xB0;
    case Qt::Key_MediaPrevious:
        return 0xB1;
    case Qt::Key_MediaStop:
        return 0xB2;
    case Qt::Key_MediaPlay:
        return 0xB3;
    case Qt::Key_Back:
        return 0xA6;
    case Qt::Key_Forward:
        return 0xA7;
    case Qt::Key_Refresh:
        return 0xA8;
    default:
        return 0;
    }
}

uint32 eventFlags(Qt::KeyboardModifiers modifiers) {
    uint32 flags = EVENTFLAG_NONE;
    if (modifiers & Qt::ShiftModifier)
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (modifiers & Qt::ControlModifier)
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (modifiers & Qt::AltModifier)
        flags |= EVENTFLAG_ALT_DOWN;
    if (modifiers & Qt::MetaModifier)
        flags |= EVENTFLAG_COMMAND_DOWN;
    if (modifiers & Qt::KeypadModifier)
        flags |= EVENTFLAG_IS_KEY_PAD;
    return flags;
}

CefKeyEvent keyEvent(const QKeyEvent& event, cef_key_event_type_t type) {
    CefKeyEvent result;
    result.type = type;
    result.modifiers = eventFlags(event.modifiers());
    result.windows_key_code = windowsKeyCode(event.key(), event.modifiers() & Qt::KeypadModifier);
    result.native_key_code = static_cast<int>(event.nativeScanCode());
    result.is_system_key = (event.modifiers() & Qt::AltModifier) ? 1 : 0;
    const QString text = event.text();
    if (!text.isEmpty()) {
        result.character = text.at(0).unicode();
        result.unmodified_character = text.at(0).toLower().unicode();
    }
    return result;
}

} // namespace cefkeymap

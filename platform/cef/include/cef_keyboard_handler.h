#pragma once

// The handlers' default bodies leave parameters unused; the parameters keep their names, as
// they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#include "cef_base.h"
#include "cef_browser.h"

/**
 * Keys pressed in a browser. UI thread. Every key gives a KEYEVENT_RAWKEYDOWN (and a
 * KEYEVENT_CHAR for text) and a KEYEVENT_KEYUP, with Windows virtual-key codes.
 * os_event is the QKeyEvent* behind the event.
 */
class CefKeyboardHandler : public virtual CefBase {
public:
    /** Before the page sees the key; return true to keep it from the page. */
    virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                               CefEventHandle os_event, bool* is_keyboard_shortcut) {
        return false;
    }
    /** After the page has seen the key. */
    virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                            CefEventHandle os_event) {
        return false;
    }
};

#pragma GCC diagnostic pop

#pragma once

#include "cef_v8.h"

/** The script world of one browser's frames (see CefV8Context). */
class CefV8ContextImpl final : public CefV8Context {
public:
    CefV8ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
        : m_browser(browser)
        , m_frame(frame) {}

    bool IsValid() override { return m_browser != nullptr; }
    CefRefPtr<CefBrowser> GetBrowser() override { return m_browser; }
    CefRefPtr<CefFrame> GetFrame() override { return m_frame; }
    bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }

    /** The browser is gone; drops the references that would keep it. */
    void release() {
        m_browser = nullptr;
        m_frame = nullptr;
    }

private:
    CefRefPtr<CefBrowser> m_browser;
    CefRefPtr<CefFrame> m_frame;
    IMPLEMENT_REFCOUNTING(CefV8ContextImpl);
};

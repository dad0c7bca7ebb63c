#pragma once

#include "cef_browser.h"
#include "cef_frame.h"

#include <QString>
#include <mutex>

class CefBrowserImpl;

/**
 * A frame of a browser. The main frame acts on the page; a subframe only describes
 * itself (origin from the engine, URL accepted from the frame when it lies in that
 * origin), since the engine cannot address subframes.
 */
class CefFrameImpl final : public CefFrame {
public:
    CefFrameImpl(CefBrowserImpl* browser, int64 identifier, bool isMain);

    bool IsValid() override;
    void Undo() override;
    void Redo() override;
    void Cut() override;
    void Copy() override;
    void Paste() override;
    void Delete() override;
    void SelectAll() override;
    void ViewSource() override;
    void LoadURL(const CefString& url) override;
    void LoadString(const CefString& string_val, const CefString& url) override;
    void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
    bool IsMain() override { return m_isMain; }
    bool IsFocused() override;
    CefString GetName() override;
    int64 GetIdentifier() override { return m_identifier; }
    CefRefPtr<CefFrame> GetParent() override;
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;

    /** A subframe's description as the page-side router learnt it. */
    void setSubframeState(const QString& origin, const QString& url, const QString& name, int64 parentId);
    QString origin();
    /** The browser is gone: the frame stays as a record but acts on nothing. */
    void detach();

private:
    bool refuseOnSubframe(const char* what);

    std::mutex m_mutex;
    CefBrowserImpl* m_browser = nullptr;
    const int64 m_identifier;
    const bool m_isMain;
    QString m_origin;
    QString m_url;
    QString m_name;
    int64 m_parentId = 0;
    IMPLEMENT_REFCOUNTING(CefFrameImpl);
};

#include "cefframeimpl.h"

#include "cefbrowserimpl.h"
#include "cefqtstring.h"
#include "cefruntimepage.h"

#include <QDebug>
#include <QUrl>

CefFrameImpl::CefFrameImpl(CefBrowserImpl* browser, int64 identifier, bool isMain)
    : m_browser(browser)
    , m_identifier(identifier)
    , m_isMain(isMain) {}

bool CefFrameImpl::IsValid() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_browser != nullptr;
}

bool CefFrameImpl::refuseOnSubframe(const char* what) {
    if (m_isMain && IsValid())
        return false;
    qWarning("cef: %s refused: %s", what,
             m_isMain ? "the browser is closed" : "the engine cannot address subframes");
    return true;
}

#define ZEB_FRAME_ACTION(method, action)                                                                     \
    void CefFrameImpl::method() {                                                                            \
        if (!refuseOnSubframe(#method))                                                                      \
            m_browser->onUiThread([this, self = CefRefPtr<CefFrameImpl>(this)]() {                           \
                if (CefRuntimePage* page = m_browser ? m_browser->page() : nullptr)                          \
                    page->triggerAction(QWebEnginePage::action);                                             \
            });                                                                                              \
    }

ZEB_FRAME_ACTION(Undo, Undo)
ZEB_FRAME_ACTION(Redo, Redo)
ZEB_FRAME_ACTION(Cut, Cut)
ZEB_FRAME_ACTION(Copy, Copy)
ZEB_FRAME_ACTION(Paste, Paste)
ZEB_FRAME_ACTION(SelectAll, SelectAll)
ZEB_FRAME_ACTION(ViewSource, ViewSource)

void CefFrameImpl::Delete() {
    if (!refuseOnSubframe("Delete"))
        ExecuteJavaScript("document.execCommand('delete');", "", 0);
}

void CefFrameImpl::LoadURL(const CefString& url) {
    if (!refuseOnSubframe("LoadURL"))
        m_browser->loadUrl(cefqt::qstr(url));
}

void CefFrameImpl::LoadString(const CefString& string_val, const CefString& url) {
    if (!refuseOnSubframe("LoadString"))
        m_browser->loadString(cefqt::qstr(string_val), cefqt::qstr(url));
}

void CefFrameImpl::ExecuteJavaScript(const CefString& code, const CefString&, int) {
    if (!refuseOnSubframe("ExecuteJavaScript"))
        m_browser->executeJavaScript(cefqt::qstr(code));
}

bool CefFrameImpl::IsFocused() {
    return m_isMain && IsValid();
}

CefString CefFrameImpl::GetName() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name.toStdU16String();
}

CefRefPtr<CefFrame> CefFrameImpl::GetParent() {
    if (m_isMain || !IsValid())
        return nullptr;
    return m_browser->GetFrame(m_parentId);
}

CefString CefFrameImpl::GetURL() {
    if (m_isMain) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_browser ? m_browser->mainFrameUrl().toStdU16String() : m_url.toStdU16String();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_url.toStdU16String();
}

CefRefPtr<CefBrowser> CefFrameImpl::GetBrowser() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_browser;
}

void CefFrameImpl::setSubframeState(const QString& origin, const QString& url, const QString& name,
                                    int64 parentId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_origin = origin;
    // The frame names its own URL; it stands only when it lies in the origin the engine gave.
    const QUrl claimed(url);
    m_url = (claimed.isValid() && claimed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                   QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                          .toString(QUrl::RemoveUserInfo) == origin)
                ? claimed.toString()
                : origin;
    m_name = name;
    m_parentId = parentId;
}

QString CefFrameImpl::origin() {
    if (m_isMain) {
        const QUrl url(cefqt::qstr(GetURL()));
        return url
            .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
            .toString();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_origin;
}

void CefFrameImpl::detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_browser && m_isMain)
        m_url = m_browser->mainFrameUrl();
    m_browser = nullptr;
}

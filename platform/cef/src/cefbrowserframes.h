#pragma once

#include "cefframeimpl.h"

#include <QString>
#include <map>
#include <mutex>
#include <vector>

class CefBrowserImpl;

/**
 * The frames of one browser: the main frame (identifier 1, no name) and the subframes the
 * page side has named, each by its key. Any thread.
 */
class CefBrowserFrames final {
public:
    explicit CefBrowserFrames(CefBrowserImpl* browser);

    CefRefPtr<CefFrameImpl> main() const { return m_main; }
    CefRefPtr<CefFrame> byIdentifier(int64 identifier);
    /** The main frame for an empty name. */
    CefRefPtr<CefFrame> byName(const CefString& name);
    std::size_t count();
    void identifiers(std::vector<int64>& out);
    void names(std::vector<CefString>& out);
    /** The subframe (or main frame for key 1) that the page-side router names by `key`. */
    CefRefPtr<CefFrameImpl> fromPage(int key, const QString& origin, bool isTop, const QString& url,
                                     const QString& name, int parentKey);
    /** The browser has closed: every frame stops acting on it. */
    void detachAll();

private:
    CefBrowserImpl* m_browser;
    const CefRefPtr<CefFrameImpl> m_main;
    std::mutex m_mutex;
    std::map<int, CefRefPtr<CefFrameImpl>> m_subframes;
};

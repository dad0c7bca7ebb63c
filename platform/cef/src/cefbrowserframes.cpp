/*
 * Keeps the main frame apart from the map of subframes, which fromPage() fills on the first report
 * of a key and refreshes on later ones. Lookups answer identifier 1 and the empty name with the
 * main frame, without the lock, because m_main is const; m_mutex guards the map. No method erases
 * an entry, so a subframe stays listed after detachAll().
 */
#include "cefbrowserframes.h"

CefBrowserFrames::CefBrowserFrames(CefBrowserImpl* browser)
    : m_browser(browser)
    , m_main(new CefFrameImpl(browser, 1, true)) {}

CefRefPtr<CefFrame> CefBrowserFrames::byIdentifier(int64 identifier) {
    if (identifier == 1)
        return m_main.get();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_subframes.find(static_cast<int>(identifier));
    return it == m_subframes.end() ? nullptr : CefRefPtr<CefFrame>(it->second.get());
}

CefRefPtr<CefFrame> CefBrowserFrames::byName(const CefString& name) {
    if (name.empty())
        return m_main.get();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The map is ordered by key, so of two subframes with the same name the one with the lower key
    // is returned.
    for (auto& entry : m_subframes) {
        if (entry.second->GetName() == name)
            return entry.second.get();
    }
    return nullptr;
}

std::size_t CefBrowserFrames::count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return 1 + m_subframes.size();
}

void CefBrowserFrames::identifiers(std::vector<int64>& out) {
    out.push_back(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_subframes)
        out.push_back(entry.first);
}

void CefBrowserFrames::names(std::vector<CefString>& out) {
    out.push_back(CefString());
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_subframes)
        out.push_back(entry.second->GetName());
}

CefRefPtr<CefFrameImpl> CefBrowserFrames::fromPage(int key, const QString& origin, bool isTop,
                                                   const QString& url, const QString& name, int parentKey) {
    if (isTop || key <= 1)
        return m_main;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new key gets a null entry here, which the next step fills; the reference is used only
    // under the lock.
    CefRefPtr<CefFrameImpl>& frame = m_subframes[key];
    if (!frame)
        frame = new CefFrameImpl(m_browser, key, false);
    // A parent key of 0 or less makes the main frame the parent.
    frame->setSubframeState(origin, url, name, parentKey > 0 ? parentKey : 1);
    return frame;
}

void CefBrowserFrames::detachAll() {
    m_main->detach();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_subframes)
        entry.second->detach();
}

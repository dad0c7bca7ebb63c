#pragma once

#include "cef_browser.h"
#include "cef_client.h"
#include "cef_v8.h"
#include "cefbrowsercontextmenu.h"
#include "cefbrowserdownloads.h"
#include "cefbrowserfind.h"
#include "cefbrowserframes.h"
#include "cefbrowserinput.h"
#include "cefbrowsernavigation.h"
#include "cefbrowserpopups.h"
#include "cefbrowserprinting.h"
#include "cefbrowserrequests.h"
#include "cefframeimpl.h"
#include "cefruntimepage.h"
#include "cefruntimeview.h"
#include "wrapper/cef_message_router.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <functional>
#include <mutex>

class CefRouterBridge;
class QWidget;

/**
 * One browser: the engine page in its widget, its frames, its client. Created and used
 * on the UI thread; the CefBrowser/CefBrowserHost calls that CEF allows elsewhere are
 * passed to the UI thread. Lives until the runtime has reported OnBeforeClose.
 *
 * It owns its frames and the parts that speak to the client's handlers for it (navigation
 * and loads, pop-ups, certificate and credential requests, downloads, find, printing, keys
 * and drags, the context menu) and connects the page's signals to them.
 */
class CefBrowserImpl final : public CefBrowser, public CefBrowserHost {
public:
    CefBrowserImpl(int identifier, CefRefPtr<CefClient> client, bool isPopup, CefWindowHandle opener);

    /** Puts page and widget together under `windowInfo`'s parent; false when that parent is unknown. */
    bool attach(CefRuntimePage* page, const CefWindowInfo& windowInfo, const CefBrowserSettings& settings);

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    bool CanGoBack() override;
    void GoBack() override;
    bool CanGoForward() override;
    void GoForward() override;
    bool IsLoading() override;
    void Reload() override;
    void ReloadIgnoreCache() override;
    void StopLoad() override;
    int GetIdentifier() override { return m_identifier; }
    bool IsSame(CefRefPtr<CefBrowser> that) override;
    bool IsPopup() override { return m_isPopup; }
    bool HasDocument() override;
    CefRefPtr<CefFrame> GetMainFrame() override { return m_frames.main().get(); }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return m_frames.main().get(); }
    CefRefPtr<CefFrame> GetFrame(int64 identifier) override;
    CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
    std::size_t GetFrameCount() override;
    void GetFrameIdentifiers(std::vector<int64>& identifiers) override;
    void GetFrameNames(std::vector<CefString>& names) override;
    bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    void CloseBrowser(bool force_close) override;
    void SetFocus(bool focus) override;
    void SetWindowVisibility(bool visible) override;
    CefWindowHandle GetWindowHandle() override { return m_windowHandle; }
    CefWindowHandle GetOpenerWindowHandle() override { return m_opener; }
    CefRefPtr<CefClient> GetClient() override { return m_client; }
    CefRefPtr<CefRequestContext> GetRequestContext() override { return nullptr; }
    double GetZoomLevel() override;
    void SetZoomLevel(double zoomLevel) override;
    void Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) override;
    void StopFinding(bool clearSelection) override;
    void StartDownload(const CefString& url) override;
    void Print() override;
    void PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                    CefRefPtr<CefPdfPrintCallback> callback) override;
    void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                      const CefBrowserSettings& settings, const CefPoint& inspect_element_at) override;
    void CloseDevTools() override;
    void NotifyMoveOrResizeStarted() override;
    void WasResized() override;
    void WasHidden(bool hidden) override;
    bool SetLifecycleState(cef_lifecycle_state_t state) override;
    cef_lifecycle_state_t GetLifecycleState() override;
    cef_lifecycle_state_t GetRecommendedLifecycleState() override;
    void ExitFullscreen(bool will_cause_resize) override;

    // Runtime side
    CefRuntimePage* page() const { return m_page; }
    CefRuntimeView* view() const { return m_view; }
    QWidget* widget() const;
    CefBrowserFrames& frames() { return m_frames; }
    CefBrowserNavigation& navigation() { return m_navigation; }
    CefBrowserDownloads& downloads() { return m_downloads; }
    CefBrowserInput& input() { return m_input; }
    CefBrowserContextMenu& contextMenu() { return m_contextMenu; }
    /** Runs `fn` now on the UI thread, or queues it there from any other thread. */
    void onUiThread(std::function<void()> fn);
    void loadUrl(const QString& url);
    void loadString(const QString& html, const QString& url);
    void executeJavaScript(const QString& code);
    QString mainFrameUrl();
    CefRouterBridge* routerBridge(const CefMessageRouterConfig& config);
    /** Closes now: widget gone, OnBeforeClose, renderer side told. */
    void destroy();
    bool isClosed() const { return m_closed; }
    void setScriptContext(CefRefPtr<CefV8Context> context) { m_context = context; }

    // Engine events (called by page and widget)
    void onConsoleMessage(const QString& message, const QString& source, int line);

private:
    void connectPage();
    void onWindowCloseRequested();
    void onPageUrlChanged(const QUrl& url);

    const int m_identifier;
    CefRefPtr<CefClient> m_client;
    const bool m_isPopup;
    const CefWindowHandle m_opener;
    QPointer<CefRuntimePage> m_page;
    QPointer<CefRuntimeView> m_view;
    CefWindowHandle m_windowHandle = 0;
    std::mutex m_mutex; // guards m_mainUrl
    QString m_mainUrl;
    QPointer<CefRouterBridge> m_bridge; // a child of the page: gone with it
    CefRefPtr<CefBrowserImpl> m_devTools;
    CefRefPtr<CefV8Context> m_context;
    bool m_closed = false;
    bool m_closing = false;
    CefBrowserFrames m_frames;
    CefBrowserFind m_find;
    CefBrowserNavigation m_navigation;
    CefBrowserPopups m_popups;
    CefBrowserRequests m_requests;
    CefBrowserDownloads m_downloads;
    CefBrowserPrinting m_printing;
    CefBrowserInput m_input;
    CefBrowserContextMenu m_contextMenu;
    IMPLEMENT_REFCOUNTING(CefBrowserImpl);
};

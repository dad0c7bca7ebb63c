#pragma once

#include "cef_base.h"
#include "cef_frame.h"
#include "cef_process_message.h"
#include "cef_request_context.h"

#include <vector>

class CefBrowserHost;
class CefClient;

/** How PrintToPDF lays out the page. */
struct CefPdfPrintSettings {
    bool landscape = false;
    /** A4 unless both are above 0 (micrometres). */
    int page_width = 0;
    int page_height = 0;
};

/** Told once when PrintToPDF has written its file (ok) or given up. UI thread. */
class CefPdfPrintCallback : public virtual CefBase {
public:
    virtual void OnPdfPrintFinished(const CefString& path, bool ok) = 0;
};

/** One browser: a page with its frames and history. Used on the UI thread. */
class CefBrowser : public virtual CefBase {
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual bool CanGoBack() = 0;
    virtual void GoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual void GoForward() = 0;
    virtual bool IsLoading() = 0;
    virtual void Reload() = 0;
    virtual void ReloadIgnoreCache() = 0;
    virtual void StopLoad() = 0;
    /** Unique in the process, never 0. */
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual bool IsPopup() = 0;
    virtual bool HasDocument() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFrame(int64 identifier) = 0;
    virtual CefRefPtr<CefFrame> GetFrame(const CefString& name) = 0;
    virtual std::size_t GetFrameCount() = 0;
    virtual void GetFrameIdentifiers(std::vector<int64>& identifiers) = 0;
    virtual void GetFrameNames(std::vector<CefString>& names) = 0;
    /** Delivers `message` asynchronously to the given side's handler of this browser. */
    virtual bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) = 0;
};

/**
 * The window side of a browser. The browser's window is a widget; GetWindowHandle()
 * gives its WId, and QWidget::find() of that handle gives the widget, which the host
 * moves, resizes and re-parents with the ordinary QWidget calls (setGeometry,
 * setParent followed by show).
 */
class CefBrowserHost : public virtual CefBase {
public:
    /**
     * Creates a browser asynchronously on the UI thread; the client's life-span handler
     * hears of it in OnAfterCreated. False when the window information names no
     * usable parent or the runtime is not started.
     */
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefString& url, const CefBrowserSettings& settings,
                              CefRefPtr<CefRequestContext> request_context);
    /** As CreateBrowser, but at once; UI thread only. */
    static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                   CefRefPtr<CefClient> client, const CefString& url,
                                                   const CefBrowserSettings& settings,
                                                   CefRefPtr<CefRequestContext> request_context);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    /**
     * Asks the browser to close: the life-span handler's DoClose decides (true: the
     * client closes it itself, as here by CloseBrowser(true) or by destroying the
     * window); force_close closes at once. OnBeforeClose follows.
     */
    virtual void CloseBrowser(bool force_close) = 0;
    virtual void SetFocus(bool focus) = 0;
    virtual void SetWindowVisibility(bool visible) = 0;
    virtual CefWindowHandle GetWindowHandle() = 0;
    virtual CefWindowHandle GetOpenerWindowHandle() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
    virtual double GetZoomLevel() = 0;
    virtual void SetZoomLevel(double zoomLevel) = 0;
    /**
     * Searches the page, its frames included, for searchText: forward or backward, matching
     * case or not; findNext continues the search before (the next or previous match of the
     * same text). Each search ends in one CefFindHandler::OnFindResult. An empty text stops.
     */
    virtual void Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) = 0;
    /** Ends the search: the matches are no longer highlighted. */
    virtual void StopFinding(bool clearSelection) = 0;
    /** Downloads url as the page would load it; the client's download handler says where. */
    virtual void StartDownload(const CefString& url) = 0;
    /** Prints the page after the system's print dialog, which the user may cancel. */
    virtual void Print() = 0;
    /** Writes the page as PDF to path (replacing a file there); callback hears how it went. */
    virtual void PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                            CefRefPtr<CefPdfPrintCallback> callback) = 0;
    /**
     * Opens the developer tools of this browser in the window that windowInfo describes
     * (a top-level window titled by its window_name), as a browser of `client`.
     */
    virtual void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefBrowserSettings& settings, const CefPoint& inspect_element_at) = 0;
    virtual void CloseDevTools() = 0;
    /** The host window starts to move or resize: open pop-up widgets of the page (select lists) close. */
    virtual void NotifyMoveOrResizeStarted() = 0;
    /** The browser window's size changed by other means than QWidget calls; the page is laid out again. */
    virtual void WasResized() = 0;
    /**
     * The host hid (true) or showed (false) the browser's window without the window
     * itself changing visibility, as a tab behind another one. A hidden page paints
     * nothing and may be frozen or discarded; showing it makes it ACTIVE again.
     */
    virtual void WasHidden(bool hidden) = 0;
    /**
     * Moves the page to `state`. FROZEN and DISCARDED need a hidden page (WasHidden(true),
     * or a window that is not visible); on a visible page they are refused and false is
     * returned. ACTIVE wakes a frozen page and loads a discarded one again. UI thread only.
     */
    virtual bool SetLifecycleState(cef_lifecycle_state_t state) = 0;
    virtual cef_lifecycle_state_t GetLifecycleState() = 0;
    /**
     * The deepest state the engine advises for the page now: ACTIVE while it must keep
     * running (it is shown, plays sound, ...), FROZEN while freezing is harmless but
     * discarding would lose something (form input, an unload handler), DISCARDED when it
     * may go. UI thread only; ACTIVE without a page.
     */
    virtual cef_lifecycle_state_t GetRecommendedLifecycleState() = 0;
    /** Leaves the page's HTML full screen, as Escape would; OnFullscreenModeChange(false) follows. */
    virtual void ExitFullscreen(bool will_cause_resize) = 0;
};

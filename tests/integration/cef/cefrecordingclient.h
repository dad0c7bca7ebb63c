/*
 * Declares a CEF client that logs what the engine reports and an application object for both
 * process roles, so that tests can compare engine behaviour with expectations. A test sets the
 * client's switches, passes it to the engine as the browser's client, and then polls its record
 * until the expected entries appear. The client is its own handler for display, life span,
 * loading, dragging, requests, menus and keys, so one object holds the whole history of its
 * browsers. Switches and answerQuery are read at the moment of each callback, so what a page
 * triggers while loading needs them set before the browser is created.
 */
#pragma once

#include "cef_app.h"
#include "cef_client.h"
#include "wrapper/cef_message_router.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

/** What a test browser's client saw, in order. */
struct CefRecord {
    // One entry per OnBeforeBrowse call, for main frame and subframes alike.
    struct Navigation {
        QString url;
        // The raw transition value: a core type combined with qualifier flag bits such as the
        // redirect flags.
        uint32 transition = 0;
        bool isMain = false;
    };
    struct LoadError {
        int code = 0;
        QString text;
        QString url;
    };
    // What the page asked for, whether or not the pop-up was then allowed.
    struct Popup {
        QString url;
        QString frameName;
    };
    struct Query {
        QString request;
        QString frameUrl;
        bool frameIsMain = false;
        // The part of frameUrl before the path, as OnQuery derives it.
        QString frameOrigin;
    };

    QList<Navigation> navigations;
    QList<LoadError> loadErrors;
    QList<int> loadEndStatuses; // main frame
    int subframeLoadEnds = 0;
    QStringList titles;
    // One callback can bring several addresses; they are appended one after the other without a
    // mark between callbacks.
    QStringList iconUrls;
    // True for entering and false for leaving, one entry per change.
    QList<bool> fullscreen;
    // One list per drag that enters, empty when the drag carries no files.
    QList<QStringList> dragFiles;
    QList<CefKeyEvent> keyEvents;
    QList<Popup> popups;
    QList<Query> queries;
    // Ids the router gave to queries that ended by cancellation; the Query entries do not hold the
    // id.
    QList<int64> cancelledQueries;
    int contextMenus = 0;
    // Counts this client's browsers only; an allowed pop-up is counted in the record of its
    // popupClient.
    int browsersCreated = 0;
    int browsersClosed = 0;

    /** The request texts of the queries, in order. */
    QStringList requests() const {
        QStringList r;
        for (const Query& query : queries)
            r.append(query.request);
        return r;
    }
};

/**
 * A client that records every callback and lets the test decide pop-ups, queries and
 * menus. Pop-ups it allows get a client of their own (popupClient) under popupParent.
 */
class CefRecordingClient final : public CefClient,
                                 public CefDisplayHandler,
                                 public CefLifeSpanHandler,
                                 public CefLoadHandler,
                                 public CefDragHandler,
                                 public CefRequestHandler,
                                 public CefContextMenuHandler,
                                 public CefKeyboardHandler,
                                 public CefMessageRouterBrowserSide::Handler {
public:
    CefRecordingClient() = default;

    CefRecord record;
    // The browsers now open: OnAfterCreated adds and OnBeforeClose removes, so a loop that closes
    // them has to walk a copy.
    QList<CefRefPtr<CefBrowser>> browsers;
    // When true, OnBeforePopup refuses each pop-up after recording it.
    bool cancelPopups = false;
    // On by default, so a right click opens no menu unless a test asks for one.
    bool emptyContextMenu = true;
    // Window that allowed pop-ups become children of; it has to be set before the page opens one.
    CefWindowHandle popupParent = 0;
    // Null until a pop-up is allowed; holding it here keeps the pop-up's client alive for the
    // test.
    CefRefPtr<CefRecordingClient> popupClient;
    /** Answers a query; the default answers "echo:" + request. Requests starting "decline" are not taken. */
    std::function<void(const QString&, CefRefPtr<CefMessageRouterBrowserSide::Callback>)> answerQuery;

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    // Each getter returns this object, so the handler roles share one reference count and one
    // record.
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    // CefDisplayHandler
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    void OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls) override;
    void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;

    // CefLifeSpanHandler
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                       const CefString& target_frame_name, WindowOpenDisposition target_disposition,
                       bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                       bool* no_javascript_access) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefLoadHandler
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;

    // CefDragHandler
    bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                     DragOperationsMask mask) override;

    // CefRequestHandler
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool is_redirect) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;

    // CefKeyboardHandler
    bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                    CefEventHandle os_event) override;

    // CefMessageRouterBrowserSide::Handler
    bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64 query_id,
                 const CefString& request, bool persistent, CefRefPtr<Callback> callback) override;
    void OnQueryCanceled(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64 query_id) override;

private:
    // Null until the first OnAfterCreated.
    CefRefPtr<CefMessageRouterBrowserSide> m_router;
    // The object deletes itself when its last reference goes, so it has to be created with new and
    // held in a CefRefPtr.
    IMPLEMENT_REFCOUNTING(CefRecordingClient);
};

/** The application object: the renderer side carries the message router. */
class CefTestApp final : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
public:
    // The same object serves the browser and the renderer role, which lets a test read
    // renderer-side counters directly.
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    void OnContextInitialized() override { contextInitialized = true; }
    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;
    // Counts over the lifetime of the application object, so a test compares against the value it
    // read beforehand.
    void OnBrowserDestroyed(CefRefPtr<CefBrowser>) override { ++browsersDestroyed; }

    // Set by OnContextInitialized; the set-up checks it right after CefInitialize.
    bool contextInitialized = false;
    int browsersDestroyed = 0;

private:
    // Null until the first script context is created; contexts and messages of later browsers use
    // the same router.
    CefRefPtr<CefMessageRouterRendererSide> m_router;
    IMPLEMENT_REFCOUNTING(CefTestApp);
};

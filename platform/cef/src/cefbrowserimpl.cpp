/*
 * Joins an engine page and its widget into one browser and carries calls and events between them
 * and the client. attach() builds the widget around the page and connectPage() routes the page's
 * signals to the parts or straight to the client's handlers. Calls that act on the page go through
 * onUiThread() and test there whether it still exists, while getters that need the page answer a
 * default off the UI thread. Closing by call, by script or by loss of the widget ends in
 * destroy(), which runs its steps once and in a fixed order.
 */
#include "cefbrowserimpl.h"

#include "cefbrowsersettings.h"
#include "cefqtstring.h"
#include "cefrouterbridge.h"
#include "cefruntimecontext.h"
#include "cefruntimepage.h"
#include "cefruntimeview.h"
#include "ceftaskthreads.h"
#include "cefv8contextimpl.h"

#include <QApplication>
#include <QAuthenticator>
#include <QWebEngineCertificateError>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <cmath>

using cefqt::qstr;
using cefqt::str;

// Leaves the browser without page and widget: until attach() sets them, calls wrapped in
// ZEB_ON_PAGE do nothing and the page getters return their defaults.
CefBrowserImpl::CefBrowserImpl(int identifier, CefRefPtr<CefClient> client, bool isPopup,
                               CefWindowHandle opener)
    : m_identifier(identifier)
    , m_client(client)
    , m_isPopup(isPopup)
    , m_opener(opener)
    , m_frames(this)
    , m_find(*this)
    , m_navigation(*this)
    , m_popups(*this)
    , m_requests(*this)
    , m_downloads(*this)
    , m_printing(*this)
    , m_input(*this)
    , m_contextMenu(*this) {}

bool CefBrowserImpl::attach(CefRuntimePage* page, const CefWindowInfo& windowInfo,
                            const CefBrowserSettings& settings) {
    QWidget* parent = nullptr;
    // The popup flag wins over a parent handle: with popup set, an unknown handle is no error and
    // the widget still opens as a window of its own. Only an embedded browser needs its parent to
    // be found.
    const bool topLevel = windowInfo.popup || windowInfo.parent_window == 0;
    if (windowInfo.parent_window != 0) {
        parent = QWidget::find(static_cast<WId>(windowInfo.parent_window));
        if (!parent && !topLevel) {
            qWarning("cef: no widget has the native handle %llu; browser not created",
                     static_cast<unsigned long long>(windowInfo.parent_window));
            // Nothing has been created or taken over at this point, so the page still has no
            // browser and m_page stays null.
            return false;
        }
    }
    m_view = new CefRuntimeView(topLevel ? nullptr : parent);
    m_view->setBrowser(this);
    m_page = page;
    m_page->setBrowser(this);
    // The widget becomes the owner of the page, which is why destroy() deletes only the widget.
    m_page->setParent(m_view);
    m_view->setPage(m_page);

    cefbrowsersettings::apply(m_page->settings(), settings);

    if (topLevel) {
        m_view->setWindowTitle(qstr(windowInfo.window_name));
        m_view->setObjectName(qstr(windowInfo.window_name));
        // A missing or negative size falls back per dimension: width 0 and height 400 give 800 by
        // 400. An embedded widget instead keeps a zero size and has negative ones raised to 0.
        m_view->resize(windowInfo.width > 0 ? windowInfo.width : 800,
                       windowInfo.height > 0 ? windowInfo.height : 600);
    } else {
        m_view->setGeometry(windowInfo.x, windowInfo.y, std::max(0, windowInfo.width),
                            std::max(0, windowInfo.height));
    }
    // A native window of its own, so the handle names this widget for QWidget::find.
    m_windowHandle = static_cast<CefWindowHandle>(m_view->winId());
    if (!windowInfo.hidden)
        m_view->show();
    // Keyboard focus goes to the proxy child rather than to the view, so the view has to filter
    // the proxy's events to see them.
    if (QWidget* proxy = m_view->focusProxy())
        proxy->installEventFilter(m_view);
    // A browser closes with its widget, also when the host deletes the parent widget
    // without closing the browser first (as a native browser window goes with its parent).
    QObject::connect(m_view, &QObject::destroyed, [self = CefRefPtr<CefBrowserImpl>(this)]() {
        // The widget reports this from its own destructor: it must not be deleted again.
        self->m_view = nullptr;
        // When destroy() itself deletes the widget, this call comes back in while m_closed is
        // already set and returns at once. When the host deleted the widget, it does the whole
        // closing. The reference captured by the connection keeps the browser alive until then.
        self->destroy();
    });
    connectPage();
    return true;
}

void CefBrowserImpl::connectPage() {
    CefRuntimePage* page = m_page;
    // The page is the context object of each connection, so the lambdas, which hold a plain
    // `this`, go with the page; destroy() cuts them earlier.
    QObject::connect(page, &QWebEnginePage::loadingChanged, page,
                     [this](const QWebEngineLoadingInfo& info) { m_navigation.onLoadingChanged(info); });
    QObject::connect(page, &QWebEnginePage::urlChanged, page,
                     [this](const QUrl& url) { onPageUrlChanged(url); });
    QObject::connect(page, &QWebEnginePage::titleChanged, page, [this](const QString& title) {
        if (auto h = m_client->GetDisplayHandler())
            h->OnTitleChange(this, str(title));
    });
    QObject::connect(page, &QWebEnginePage::iconUrlChanged, page, [this](const QUrl& url) {
        // An empty icon URL is passed on as an empty list, which tells the handler that the page
        // has no icon.
        std::vector<CefString> urls;
        if (!url.isEmpty())
            urls.push_back(str(url.toString()));
        if (auto h = m_client->GetDisplayHandler())
            h->OnFaviconURLChange(this, urls);
    });
    QObject::connect(page, &QWebEnginePage::fullScreenRequested, page,
                     [this](QWebEngineFullScreenRequest request) {
                         // The engine waits for an answer, so the request is accepted whether or
                         // not there is a display handler; the handler only hears of the change.
                         request.accept();
                         if (auto h = m_client->GetDisplayHandler())
                             h->OnFullscreenModeChange(this, request.toggleOn());
                     });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, page,
                     [this](QWebEngineNewWindowRequest& request) { m_popups.onNewWindow(request); });
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, page,
                     [this]() { onWindowCloseRequested(); });
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         // Each feature request is denied without asking the client.
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [this](QWebEngineCertificateError error) { m_requests.onCertificateError(error); });
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [this](const QUrl& url, QAuthenticator* auth) {
                         // The two credential signals share one method: the flag tells a proxy
                         // from a server, and the host is the proxy's name or the one in the
                         // requested URL.
                         m_requests.onCredentialsRequired(url, auth, false, url.host());
                     });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [this](const QUrl& url, QAuthenticator* auth, const QString& proxyHost) {
                         m_requests.onCredentialsRequired(url, auth, true, proxyHost);
                     });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                         m_requests.onRenderProcessTerminated(status);
                     });
}

// CefBrowser ------------------------------------------------------------------------

#define ZEB_ON_PAGE(body)                                                                                    \
    onUiThread([=, self = CefRefPtr<CefBrowserImpl>(this)]() {                                               \
        if (m_page) {                                                                                        \
            body;                                                                                            \
        }                                                                                                    \
    })

bool CefBrowserImpl::CanGoBack() {
    // The page may be touched on the UI thread only, so a call from elsewhere gets false instead
    // of waiting for an answer. CanGoForward() and IsLoading() do the same.
    return CefTaskThreads::onUi() && m_page && m_page->history()->canGoBack();
}

void CefBrowserImpl::GoBack() {
    // The macro copies the arguments, holds a reference to the browser while the call is queued,
    // and looks at m_page when it runs; a browser closed in between makes it a no-op.
    ZEB_ON_PAGE(m_page->triggerAction(QWebEnginePage::Back));
}

bool CefBrowserImpl::CanGoForward() {
    return CefTaskThreads::onUi() && m_page && m_page->history()->canGoForward();
}

void CefBrowserImpl::GoForward() {
    ZEB_ON_PAGE(m_page->triggerAction(QWebEnginePage::Forward));
}

bool CefBrowserImpl::IsLoading() {
    return CefTaskThreads::onUi() && m_page && m_page->isLoading();
}

void CefBrowserImpl::Reload() {
    ZEB_ON_PAGE(m_page->triggerAction(QWebEnginePage::Reload));
}

void CefBrowserImpl::ReloadIgnoreCache() {
    ZEB_ON_PAGE(m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache));
}

void CefBrowserImpl::StopLoad() {
    ZEB_ON_PAGE(m_page->triggerAction(QWebEnginePage::Stop));
}

bool CefBrowserImpl::IsSame(CefRefPtr<CefBrowser> that) {
    return that && that->GetIdentifier() == m_identifier;
}

bool CefBrowserImpl::HasDocument() {
    // Callable from any thread, since it reads the stored URL under the lock and not the page. It
    // turns true once onPageUrlChanged() has stored a URL that is not empty.
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_mainUrl.isEmpty();
}

CefRefPtr<CefFrame> CefBrowserImpl::GetFrame(int64 identifier) {
    return m_frames.byIdentifier(identifier);
}

CefRefPtr<CefFrame> CefBrowserImpl::GetFrame(const CefString& name) {
    return m_frames.byName(name);
}

std::size_t CefBrowserImpl::GetFrameCount() {
    return m_frames.count();
}

void CefBrowserImpl::GetFrameIdentifiers(std::vector<int64>& identifiers) {
    m_frames.identifiers(identifiers);
}

void CefBrowserImpl::GetFrameNames(std::vector<CefString>& names) {
    m_frames.names(names);
}

bool CefBrowserImpl::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
    if (!message)
        return false;
    CefRefPtr<CefBrowserImpl> self(this);
    // Both sides live in this process, so a message is a queued call: for PID_BROWSER the client
    // gets it as coming from PID_RENDERER, otherwise the render process handler gets it as coming
    // from PID_BROWSER. The result says whether the task was posted, not whether a handler took
    // the message.
    return CefTaskThreads::instance().postFunction(TID_UI, [self, target_process, message]() {
        // Tested when the task runs, because the browser may have closed after the message was
        // sent.
        if (self->m_closed)
            return;
        if (target_process == PID_BROWSER) {
            self->m_client->OnProcessMessageReceived(self.get(), PID_RENDERER, message);
        } else if (CefRefPtr<CefRenderProcessHandler> h = CefRuntimeContext::instance().renderHandler()) {
            h->OnProcessMessageReceived(self.get(), PID_BROWSER, message);
        }
    });
}

// CefBrowserHost --------------------------------------------------------------------

void CefBrowserImpl::CloseBrowser(bool force_close) {
    CefRefPtr<CefBrowserImpl> self(this);
    onUiThread([self, force_close]() {
        if (self->m_closed || self->m_closing)
            return;
        if (!force_close) {
            CefRefPtr<CefLifeSpanHandler> h = self->m_client->GetLifeSpanHandler();
            // DoClose true: the client closes the window itself (or calls CloseBrowser(true)).
            if (h && h->DoClose(self.get()))
                return;
        }
        self->destroy();
    });
}

void CefBrowserImpl::SetFocus(bool focus) {
    ZEB_ON_PAGE(if (m_view) { focus ? m_view->setFocus(Qt::OtherFocusReason) : m_view->clearFocus(); });
}

void CefBrowserImpl::SetWindowVisibility(bool visible) {
    ZEB_ON_PAGE(if (m_view) m_view->setVisible(visible));
}

// The inverse of SetZoomLevel(): a factor of 1.44 gives log(1.44) / log(1.2) = 2. Off the UI
// thread or without a page it reports 0, the level of factor 1.
double CefBrowserImpl::GetZoomLevel() {
    // Chromium's zoom level: factor = 1.2 ^ level.
    return CefTaskThreads::onUi() && m_page ? std::log(m_page->zoomFactor()) / std::log(1.2) : 0.0;
}

void CefBrowserImpl::SetZoomLevel(double zoomLevel) {
    ZEB_ON_PAGE(m_page->setZoomFactor(std::pow(1.2, zoomLevel)));
}

void CefBrowserImpl::Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) {
    const QString text = qstr(searchText);
    ZEB_ON_PAGE(m_find.find(text, forward, matchCase, findNext));
}

void CefBrowserImpl::StopFinding(bool) {
    ZEB_ON_PAGE(m_find.stop());
}

void CefBrowserImpl::StartDownload(const CefString& url) {
    const QUrl target(qstr(url));
    ZEB_ON_PAGE(m_downloads.start(target));
}

void CefBrowserImpl::Print() {
    ZEB_ON_PAGE(m_printing.print());
}

void CefBrowserImpl::PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                                CefRefPtr<CefPdfPrintCallback> callback) {
    const QString file = qstr(path);
    // The macro's capture copies `settings` although it is a reference here, so the caller's
    // object need not outlive the call.
    ZEB_ON_PAGE(m_printing.printToPdf(file, settings, callback));
}

void CefBrowserImpl::ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                  const CefBrowserSettings& settings, const CefPoint&) {
    CefRefPtr<CefBrowserImpl> self(this);
    CefWindowInfo info = windowInfo;
    CefBrowserSettings browserSettings = settings;
    onUiThread([self, info, client, browserSettings]() {
        if (!self->m_page)
            return;
        // A second call only brings the open tools window forward, ignoring its arguments. Tools
        // that were closed on their own leave m_devTools set but closed, and then a new browser is
        // made.
        if (self->m_devTools && !self->m_devTools->isClosed()) {
            if (QWidget* w = self->m_devTools->widget()) {
                w->show();
                w->raise();
            }
            return;
        }
        CefWindowInfo topLevel = info;
        // Forces the top-level branch of attach(), even when the host passed a parent window.
        topLevel.popup = 1;
        auto* devPage = new CefRuntimePage(CefRuntimeContext::instance().profile(), nullptr);
        CefRefPtr<CefBrowserImpl> dev = CefRuntimeContext::instance().createBrowser(
            topLevel, client ? client : self->m_client, QString(), browserSettings, devPage, true,
            self->m_windowHandle, false);
        if (!dev)
            return;
        // Links the two pages only after the tools browser exists, so a failed creation leaves the
        // inspected page and m_devTools as they were.
        self->m_page->setDevToolsPage(devPage);
        self->m_devTools = dev;
    });
}

void CefBrowserImpl::CloseDevTools() {
    CefRefPtr<CefBrowserImpl> self(this);
    onUiThread([self]() {
        if (self->m_devTools) {
            // Harmless when the tools were closed already, as destroy() returns at once for a
            // closed browser.
            self->m_devTools->destroy();
            self->m_devTools = nullptr;
        }
    });
}

void CefBrowserImpl::NotifyMoveOrResizeStarted() {
    onUiThread([this, self = CefRefPtr<CefBrowserImpl>(this)]() {
        // Pop-up widgets of the page (select lists, pickers) belong to the old position.
        QWidget* popup = QApplication::activePopupWidget();
        // The active pop-up may belong to another part of the application, so only one parented to
        // this view, its descendants or its focus proxy is closed.
        if (popup && m_view &&
            (popup->parentWidget() == m_view || m_view->isAncestorOf(popup) ||
             popup->parentWidget() == m_view->focusProxy()))
            popup->close();
    });
}

void CefBrowserImpl::WasResized() {
    ZEB_ON_PAGE(if (m_view) m_view->updateGeometry());
}

// Runtime side ----------------------------------------------------------------------

QWidget* CefBrowserImpl::widget() const {
    return m_view;
}

void CefBrowserImpl::onUiThread(std::function<void()> fn) {
    CefTaskThreads::runOnUi(std::move(fn));
}

void CefBrowserImpl::loadUrl(const QString& url) {
    // The transition is set before load(), so that it is in place when the navigation begins.
    // fromUserInput() also takes addresses without a scheme, such as example.com.
    ZEB_ON_PAGE(m_navigation.setNextTransition(TT_EXPLICIT); m_page->load(QUrl::fromUserInput(url)));
}

void CefBrowserImpl::loadString(const QString& html, const QString& url) {
    ZEB_ON_PAGE(m_page->setHtml(html, QUrl(url)));
}

void CefBrowserImpl::executeJavaScript(const QString& code) {
    ZEB_ON_PAGE(m_page->runJavaScript(code));
}

QString CefBrowserImpl::mainFrameUrl() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mainUrl;
}

CefRouterBridge* CefBrowserImpl::routerBridge(const CefMessageRouterConfig& config) {
    // The first call with a live page creates the bridge, and its config stays in force: later
    // calls get the same bridge whatever config they pass. With neither bridge nor page the result
    // is null.
    if (!m_bridge && m_page)
        m_bridge = new CefRouterBridge(this, m_page, config);
    return m_bridge;
}

void CefBrowserImpl::destroy() {
    if (m_closed)
        return;
    // Set before any handler runs, so a handler that closes the browser again, or the widget's
    // destroyed signal, cannot start a second pass.
    m_closed = true;
    // Keeps the object alive to the end of the method, as the steps below drop references to it,
    // among them the one held by the widget's connection.
    CefRefPtr<CefBrowserImpl> self(this);
    if (m_devTools) {
        m_devTools->destroy();
        m_devTools = nullptr;
    }
    if (m_view) {
        m_view->setBrowser(nullptr);
        m_view->hide();
    }
    if (m_page) {
        m_page->setBrowser(nullptr);
        // From here no engine signal reaches the client, so OnBeforeClose is not followed by late
        // load or title events.
        QObject::disconnect(m_page, nullptr, nullptr, nullptr);
    }
    if (m_bridge)
        m_bridge->browserClosing();
    // The widget and page still exist during this callback, though hidden and detached; they are
    // deleted only after both handlers have been told.
    if (CefRefPtr<CefLifeSpanHandler> h = m_client->GetLifeSpanHandler())
        h->OnBeforeClose(this);
    if (CefRefPtr<CefRenderProcessHandler> r = CefRuntimeContext::instance().renderHandler()) {
        if (m_context) {
            // The script context is released before the browser is reported destroyed, and the
            // handler still sees it intact because release() comes after the callback.
            r->OnContextReleased(this, m_frames.main().get(), m_context);
            static_cast<CefV8ContextImpl*>(m_context.get())->release();
            m_context = nullptr;
        }
        r->OnBrowserDestroyed(this);
    }
    // Null when the widget went first, and then this does nothing.
    delete m_view; // owns the page and the bridge
    m_bridge = nullptr;
    m_frames.detachAll();
    CefRuntimeContext::instance().browserClosed(m_identifier);
}

// Engine events ---------------------------------------------------------------------

void CefBrowserImpl::onPageUrlChanged(const QUrl& url) {
    m_navigation.onCommitted();
    {
        // The lock ends with this block, before the handler is called: a handler that asks for
        // HasDocument() or the main frame's URL would otherwise block on the same mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mainUrl = url.toString();
    }
    if (auto h = m_client->GetDisplayHandler())
        h->OnAddressChange(this, m_frames.main().get(), str(url.toString()));
}

void CefBrowserImpl::onConsoleMessage(const QString& message, const QString& source, int line) {
    if (auto h = m_client->GetDisplayHandler())
        h->OnConsoleMessage(this, str(message), str(source), line);
}

void CefBrowserImpl::onWindowCloseRequested() {
    // Not forced, so a script closing its window still goes through DoClose and the client can
    // keep the browser open.
    CloseBrowser(false);
}

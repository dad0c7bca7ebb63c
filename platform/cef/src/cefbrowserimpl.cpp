#include "cefbrowserimpl.h"

#include "cefrequestimpl.h"
#include "cefrouterbridge.h"
#include "cefruntimecontext.h"
#include "cefruntimepage.h"
#include "cefruntimeview.h"
#include "ceftaskthreads.h"
#include "ceftransition.h"
#include "cefv8contextimpl.h"

#include <QApplication>
#include <QAuthenticator>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QSslCertificate>
#include <QSslError>
#include <QThread>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <cmath>

namespace {

CefString str(const QString& s) {
    return CefString(s.toStdU16String());
}

QString qstr(const CefString& s) {
    return QString::fromStdU16String(s.ToString16());
}

bool onUi() {
    return CefTaskThreads::instance().currentlyOn(TID_UI);
}

void applyState(QWebEngineSettings* s, QWebEngineSettings::WebAttribute attribute, cef_state_t state) {
    if (state != STATE_DEFAULT)
        s->setAttribute(attribute, state == STATE_ENABLED);
}

cef_window_open_disposition_t disposition(QWebEngineNewWindowRequest::DestinationType type) {
    switch (type) {
    case QWebEngineNewWindowRequest::InNewTab:
        return WOD_NEW_FOREGROUND_TAB;
    case QWebEngineNewWindowRequest::InNewBackgroundTab:
        return WOD_NEW_BACKGROUND_TAB;
    case QWebEngineNewWindowRequest::InNewDialog:
        return WOD_NEW_POPUP;
    case QWebEngineNewWindowRequest::InNewWindow:
        return WOD_NEW_WINDOW;
    }
    return WOD_UNKNOWN;
}

class AuthCallback final : public CefAuthCallback {
public:
    void Continue(const CefString& username, const CefString& password) override {
        m_answered = true;
        m_user = qstr(username);
        m_password = qstr(password);
    }
    void Cancel() override { m_answered = false; }
    bool m_answered = false;
    QString m_user;
    QString m_password;
    IMPLEMENT_REFCOUNTING(AuthCallback);
};

class CertificateCallback final : public CefRequestCallback {
public:
    explicit CertificateCallback(QWebEngineCertificateError error)
        : m_error(std::move(error)) {}
    void Continue(bool allow) override { answer(allow); }
    void Cancel() override { answer(false); }

private:
    void answer(bool allow) { CefTaskThreads::instance().post(TID_UI, new Answer(m_error, allow), 0); }
    class Answer final : public CefTask {
    public:
        Answer(QWebEngineCertificateError error, bool allow)
            : m_error(std::move(error))
            , m_allow(allow) {}
        void Execute() override { m_allow ? m_error.acceptCertificate() : m_error.rejectCertificate(); }
        QWebEngineCertificateError m_error;
        bool m_allow;
        IMPLEMENT_REFCOUNTING(Answer);
    };
    QWebEngineCertificateError m_error;
    IMPLEMENT_REFCOUNTING(CertificateCallback);
};

// The engine knows only its own authorities. One it does not know may still be among those the
// process trusts (the system's and the settings' CA file, in Qt's default TLS configuration):
// then the whole chain must verify against them for the page's host, with no other fault.
bool trustedByProcess(const QWebEngineCertificateError& error) {
    if (error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid)
        return false;
    const QList<QSslCertificate> chain = error.certificateChain();
    return !chain.isEmpty() && QSslCertificate::verify(chain, error.url().host()).isEmpty();
}

// A download as it stands at one moment.
class DownloadItem final : public CefDownloadItem {
public:
    explicit DownloadItem(const QWebEngineDownloadRequest* download)
        : m_url(download->url().toString())
        , m_path(QDir(download->downloadDirectory()).filePath(download->downloadFileName()))
        , m_suggested(download->suggestedFileName())
        , m_state(download->state()) {}

    bool IsValid() override { return true; }
    bool IsInProgress() override {
        return m_state == QWebEngineDownloadRequest::DownloadRequested ||
               m_state == QWebEngineDownloadRequest::DownloadInProgress;
    }
    bool IsComplete() override { return m_state == QWebEngineDownloadRequest::DownloadCompleted; }
    bool IsCanceled() override {
        return m_state == QWebEngineDownloadRequest::DownloadCancelled ||
               m_state == QWebEngineDownloadRequest::DownloadInterrupted;
    }
    CefString GetURL() override { return str(m_url); }
    CefString GetFullPath() override { return str(m_path); }
    CefString GetSuggestedFileName() override { return str(m_suggested); }

private:
    QString m_url;
    QString m_path;
    QString m_suggested;
    QWebEngineDownloadRequest::DownloadState m_state;
    IMPLEMENT_REFCOUNTING(DownloadItem);
};

// Records where the handler wants the download while OnBeforeDownload runs.
class BeforeDownloadCallback final : public CefBeforeDownloadCallback {
public:
    QString path;
    void Continue(const CefString& download_path, bool) override { path = qstr(download_path); }

private:
    IMPLEMENT_REFCOUNTING(BeforeDownloadCallback);
};

class FunctionTask final : public CefTask {
public:
    explicit FunctionTask(std::function<void()> fn)
        : m_fn(std::move(fn)) {}
    void Execute() override { m_fn(); }
    std::function<void()> m_fn;
    IMPLEMENT_REFCOUNTING(FunctionTask);
};

} // namespace

CefBrowserImpl::CefBrowserImpl(int identifier, CefRefPtr<CefClient> client, bool isPopup,
                               CefWindowHandle opener)
    : m_identifier(identifier)
    , m_client(client)
    , m_isPopup(isPopup)
    , m_opener(opener)
    , m_input(*this)
    , m_contextMenu(*this) {
    m_mainFrame = new CefFrameImpl(this, 1, true);
}

bool CefBrowserImpl::attach(CefRuntimePage* page, const CefWindowInfo& windowInfo,
                            const CefBrowserSettings& settings) {
    QWidget* parent = nullptr;
    const bool topLevel = windowInfo.popup || windowInfo.parent_window == 0;
    if (windowInfo.parent_window != 0) {
        parent = QWidget::find(static_cast<WId>(windowInfo.parent_window));
        if (!parent && !topLevel) {
            qWarning("cef: no widget has the native handle %llu; browser not created",
                     static_cast<unsigned long long>(windowInfo.parent_window));
            return false;
        }
    }
    m_view = new CefRuntimeView(topLevel ? nullptr : parent);
    m_view->setBrowser(this);
    m_page = page;
    m_page->setBrowser(this);
    m_page->setParent(m_view);
    m_view->setPage(m_page);

    QWebEngineSettings* s = m_page->settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    applyState(s, QWebEngineSettings::JavascriptEnabled, settings.javascript);
    applyState(s, QWebEngineSettings::JavascriptCanOpenWindows, settings.javascript_open_windows);
    applyState(s, QWebEngineSettings::JavascriptCanAccessClipboard, settings.javascript_access_clipboard);
    applyState(s, QWebEngineSettings::JavascriptCanPaste, settings.javascript_dom_paste);
    applyState(s, QWebEngineSettings::LocalStorageEnabled, settings.local_storage);
    applyState(s, QWebEngineSettings::AutoLoadImages, settings.image_loading);
    applyState(s, QWebEngineSettings::WebGLEnabled, settings.webgl);
    applyState(s, QWebEngineSettings::PluginsEnabled, settings.plugins);
    if (settings.default_font_size > 0)
        s->setFontSize(QWebEngineSettings::DefaultFontSize, settings.default_font_size);
    if (!settings.default_encoding.str.empty())
        s->setDefaultTextEncoding(QString::fromStdU16String(settings.default_encoding.str));

    if (topLevel) {
        m_view->setWindowTitle(QString::fromStdU16String(windowInfo.window_name.str));
        m_view->setObjectName(QString::fromStdU16String(windowInfo.window_name.str));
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
    if (QWidget* proxy = m_view->focusProxy())
        proxy->installEventFilter(m_view);
    // A browser closes with its widget, also when the host deletes the parent widget
    // without closing the browser first (as a native browser window goes with its parent).
    QObject::connect(m_view, &QObject::destroyed, [self = CefRefPtr<CefBrowserImpl>(this)]() {
        // The widget reports this from its own destructor: it must not be deleted again.
        self->m_view = nullptr;
        self->destroy();
    });
    connectPage();
    return true;
}

void CefBrowserImpl::connectPage() {
    CefRuntimePage* page = m_page;
    QObject::connect(page, &QWebEnginePage::loadingChanged, page,
                     [this](const QWebEngineLoadingInfo& info) { onLoadingChanged(info); });
    QObject::connect(page, &QWebEnginePage::urlChanged, page,
                     [this](const QUrl& url) { onPageUrlChanged(url); });
    QObject::connect(page, &QWebEnginePage::titleChanged, page, [this](const QString& title) {
        if (auto h = m_client->GetDisplayHandler())
            h->OnTitleChange(this, str(title));
    });
    QObject::connect(page, &QWebEnginePage::iconUrlChanged, page, [this](const QUrl& url) {
        std::vector<CefString> urls;
        if (!url.isEmpty())
            urls.push_back(str(url.toString()));
        if (auto h = m_client->GetDisplayHandler())
            h->OnFaviconURLChange(this, urls);
    });
    QObject::connect(page, &QWebEnginePage::fullScreenRequested, page,
                     [this](QWebEngineFullScreenRequest request) {
                         request.accept();
                         if (auto h = m_client->GetDisplayHandler())
                             h->OnFullscreenModeChange(this, request.toggleOn());
                     });
    QObject::connect(page, &QWebEnginePage::newWindowRequested, page,
                     [this](QWebEngineNewWindowRequest& request) { onNewWindow(request); });
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, page,
                     [this]() { onWindowCloseRequested(); });
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page, &QWebEnginePage::certificateError, page, [this](QWebEngineCertificateError error) {
        if (trustedByProcess(error)) {
            error.acceptCertificate();
            return;
        }
        CefRefPtr<CefRequestHandler> h = m_client->GetRequestHandler();
        if (h && error.isOverridable()) {
            error.defer();
            CefRefPtr<CefRequestCallback> callback = new CertificateCallback(error);
            if (h->OnCertificateError(this, static_cast<cef_errorcode_t>(error.type()),
                                      str(error.url().toString()), nullptr, callback))
                return;
            callback->Cancel();
            return;
        }
        error.rejectCertificate();
    });
    auto askCredentials = [this](const QUrl& url, QAuthenticator* auth, bool isProxy, const QString& host) {
        CefRefPtr<CefRequestHandler> h = m_client->GetRequestHandler();
        CefRefPtr<AuthCallback> callback = new AuthCallback;
        if (h &&
            h->GetAuthCredentials(this, m_mainFrame.get(), isProxy, str(host), url.port(), str(auth->realm()),
                                  str(url.scheme()), callback.get()) &&
            callback->m_answered) {
            auth->setUser(callback->m_user);
            auth->setPassword(callback->m_password);
            return;
        }
        *auth = QAuthenticator(); // a null authenticator refuses
    };
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page,
                     [askCredentials](const QUrl& url, QAuthenticator* auth) {
                         askCredentials(url, auth, false, url.host());
                     });
    QObject::connect(page, &QWebEnginePage::proxyAuthenticationRequired, page,
                     [askCredentials](const QUrl& url, QAuthenticator* auth, const QString& proxyHost) {
                         askCredentials(url, auth, true, proxyHost);
                     });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                         if (status == QWebEnginePage::NormalTerminationStatus)
                             return;
                         const cef_termination_status_t ts =
                             status == QWebEnginePage::CrashedTerminationStatus  ? TS_PROCESS_CRASHED
                             : status == QWebEnginePage::KilledTerminationStatus ? TS_PROCESS_WAS_KILLED
                                                                                 : TS_ABNORMAL_TERMINATION;
                         if (auto h = m_client->GetRequestHandler())
                             h->OnRenderProcessTerminated(this, ts);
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
    return onUi() && m_page && m_page->history()->canGoBack();
}

void CefBrowserImpl::GoBack() {
    ZEB_ON_PAGE(m_page->triggerAction(QWebEnginePage::Back));
}

bool CefBrowserImpl::CanGoForward() {
    return onUi() && m_page && m_page->history()->canGoForward();
}

void CefBrowserImpl::GoForward() {
    ZEB_ON_PAGE(m_page->triggerAction(QWebEnginePage::Forward));
}

bool CefBrowserImpl::IsLoading() {
    return onUi() && m_page && m_page->isLoading();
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
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_mainUrl.isEmpty();
}

CefRefPtr<CefFrame> CefBrowserImpl::GetFrame(int64 identifier) {
    if (identifier == 1)
        return m_mainFrame.get();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_subframes.find(static_cast<int>(identifier));
    return it == m_subframes.end() ? nullptr : CefRefPtr<CefFrame>(it->second.get());
}

CefRefPtr<CefFrame> CefBrowserImpl::GetFrame(const CefString& name) {
    if (name.empty())
        return m_mainFrame.get();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_subframes) {
        if (entry.second->GetName() == name)
            return entry.second.get();
    }
    return nullptr;
}

std::size_t CefBrowserImpl::GetFrameCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return 1 + m_subframes.size();
}

void CefBrowserImpl::GetFrameIdentifiers(std::vector<int64>& identifiers) {
    identifiers.push_back(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_subframes)
        identifiers.push_back(entry.first);
}

void CefBrowserImpl::GetFrameNames(std::vector<CefString>& names) {
    names.push_back(CefString());
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_subframes)
        names.push_back(entry.second->GetName());
}

bool CefBrowserImpl::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
    if (!message)
        return false;
    CefRefPtr<CefBrowserImpl> self(this);
    return CefTaskThreads::instance().post(
        TID_UI, new FunctionTask([self, target_process, message]() {
            if (self->m_closed)
                return;
            if (target_process == PID_BROWSER) {
                self->m_client->OnProcessMessageReceived(self.get(), PID_RENDERER, message);
            } else if (CefRefPtr<CefRenderProcessHandler> h = CefRuntimeContext::instance().renderHandler()) {
                h->OnProcessMessageReceived(self.get(), PID_BROWSER, message);
            }
        }),
        0);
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

double CefBrowserImpl::GetZoomLevel() {
    // Chromium's zoom level: factor = 1.2 ^ level.
    return onUi() && m_page ? std::log(m_page->zoomFactor()) / std::log(1.2) : 0.0;
}

void CefBrowserImpl::SetZoomLevel(double zoomLevel) {
    ZEB_ON_PAGE(m_page->setZoomFactor(std::pow(1.2, zoomLevel)));
}

void CefBrowserImpl::Find(const CefString& searchText, bool forward, bool matchCase, bool findNext) {
    const QString text = qstr(searchText);
    ZEB_ON_PAGE({
        // The engine goes on to the next match whenever it is given the text it searched last;
        // a fresh search of that text starts again from the top.
        if (!findNext && text == m_findText)
            m_page->findText(QString());
        m_findText = text;
        QWebEnginePage::FindFlags flags;
        if (!forward)
            flags |= QWebEnginePage::FindBackward;
        if (matchCase)
            flags |= QWebEnginePage::FindCaseSensitively;
        const int identifier = ++m_findIdentifier;
        m_page->findText(text, flags, [self, identifier](const QWebEngineFindTextResult& result) {
            self->reportFindResult(identifier, result.numberOfMatches(), result.activeMatch());
        });
    });
}

void CefBrowserImpl::StopFinding(bool) {
    // The engine keeps the selection of the last match either way.
    ZEB_ON_PAGE({
        m_findText.clear();
        m_page->findText(QString());
    });
}

void CefBrowserImpl::reportFindResult(int identifier, int count, int activeMatch) {
    if (m_closed || !m_client)
        return;
    if (CefRefPtr<CefFindHandler> h = m_client->GetFindHandler())
        h->OnFindResult(this, identifier, count, CefRect(), count > 0 ? activeMatch : 0, true);
}

void CefBrowserImpl::StartDownload(const CefString& url) {
    const QUrl target(qstr(url));
    ZEB_ON_PAGE({
        m_startedDownloads << target;
        m_page->download(target);
    });
}

bool CefBrowserImpl::onDownloadRequested(QWebEngineDownloadRequest* download) {
    if (!m_startedDownloads.removeOne(download->url()) || m_closed || !m_client)
        return false;
    CefRefPtr<CefDownloadHandler> h = m_client->GetDownloadHandler();
    if (!h)
        return false;
    CefRefPtr<BeforeDownloadCallback> callback = new BeforeDownloadCallback;
    h->OnBeforeDownload(this, new DownloadItem(download), str(download->suggestedFileName()), callback.get());
    if (callback->path.isEmpty())
        return false;
    const QFileInfo target(callback->path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    CefRefPtr<CefBrowserImpl> self(this);
    QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, download, [self, h, download] {
        if (download->isFinished())
            h->OnDownloadUpdated(self.get(), new DownloadItem(download), nullptr);
    });
    download->accept();
    return true;
}

void CefBrowserImpl::Print() {
    ZEB_ON_PAGE({
        if (!m_view || m_printing)
            return;
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        auto* dialog = new QPrintDialog(printer.get(), m_view->window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_printing = true;
        QObject::connect(dialog, &QDialog::finished, m_view, [self, printer](int result) {
            if (result != QDialog::Accepted || !self->m_view) {
                self->m_printing = false;
                return;
            }
            auto done = std::make_shared<QMetaObject::Connection>();
            *done = QObject::connect(self->m_view, &QWebEngineView::printFinished, self->m_view,
                                     [self, printer, done](bool) {
                                         QObject::disconnect(*done);
                                         self->m_printing = false;
                                     });
            self->m_view->print(printer.get());
        });
        dialog->open();
    });
}

void CefBrowserImpl::PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                                CefRefPtr<CefPdfPrintCallback> callback) {
    const QString file = qstr(path);
    ZEB_ON_PAGE({
        const QPageSize size =
            settings.page_width > 0 && settings.page_height > 0
                ? QPageSize(QSizeF(settings.page_width / 1000.0, settings.page_height / 1000.0),
                            QPageSize::Millimeter)
                : QPageSize(QPageSize::A4);
        const QPageLayout layout(size, settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                 QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        auto done = std::make_shared<QMetaObject::Connection>();
        *done = QObject::connect(m_page, &QWebEnginePage::pdfPrintingFinished, m_page,
                                 [self, file, callback, done](const QString& written, bool ok) {
                                     if (written != file)
                                         return;
                                     QObject::disconnect(*done);
                                     if (callback)
                                         callback->OnPdfPrintFinished(str(written), ok);
                                 });
        m_page->printToPdf(file, layout);
    });
}

void CefBrowserImpl::ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                  const CefBrowserSettings& settings, const CefPoint&) {
    CefRefPtr<CefBrowserImpl> self(this);
    CefWindowInfo info = windowInfo;
    CefBrowserSettings browserSettings = settings;
    onUiThread([self, info, client, browserSettings]() {
        if (!self->m_page)
            return;
        if (self->m_devTools && !self->m_devTools->isClosed()) {
            if (QWidget* w = self->m_devTools->widget()) {
                w->show();
                w->raise();
            }
            return;
        }
        CefWindowInfo topLevel = info;
        topLevel.popup = 1;
        auto* devPage = new CefRuntimePage(CefRuntimeContext::instance().profile(), nullptr);
        CefRefPtr<CefBrowserImpl> dev = CefRuntimeContext::instance().createBrowser(
            topLevel, client ? client : self->m_client, QString(), browserSettings, devPage, true,
            self->m_windowHandle, false);
        if (!dev)
            return;
        self->m_page->setDevToolsPage(devPage);
        self->m_devTools = dev;
    });
}

void CefBrowserImpl::CloseDevTools() {
    CefRefPtr<CefBrowserImpl> self(this);
    onUiThread([self]() {
        if (self->m_devTools) {
            self->m_devTools->destroy();
            self->m_devTools = nullptr;
        }
    });
}

void CefBrowserImpl::NotifyMoveOrResizeStarted() {
    onUiThread([this, self = CefRefPtr<CefBrowserImpl>(this)]() {
        // Pop-up widgets of the page (select lists, pickers) belong to the old position.
        QWidget* popup = QApplication::activePopupWidget();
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
    if (onUi())
        fn();
    else
        CefTaskThreads::instance().post(TID_UI, new FunctionTask(std::move(fn)), 0);
}

void CefBrowserImpl::loadUrl(const QString& url) {
    ZEB_ON_PAGE(m_nextTransition = TT_EXPLICIT; m_page->load(QUrl::fromUserInput(url)));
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

CefRefPtr<CefFrameImpl> CefBrowserImpl::frameFromPage(int key, const QString& origin, bool isTop,
                                                      const QString& url, const QString& name,
                                                      int parentKey) {
    if (isTop || key <= 1)
        return m_mainFrame;
    std::lock_guard<std::mutex> lock(m_mutex);
    CefRefPtr<CefFrameImpl>& frame = m_subframes[key];
    if (!frame)
        frame = new CefFrameImpl(this, key, false);
    frame->setSubframeState(origin, url, name, parentKey > 0 ? parentKey : 1);
    return frame;
}

CefRouterBridge* CefBrowserImpl::routerBridge(const CefMessageRouterConfig& config) {
    if (!m_bridge && m_page)
        m_bridge = new CefRouterBridge(this, m_page, config);
    return m_bridge;
}

void CefBrowserImpl::destroy() {
    if (m_closed)
        return;
    m_closed = true;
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
        QObject::disconnect(m_page, nullptr, nullptr, nullptr);
    }
    if (m_bridge)
        m_bridge->browserClosing();
    if (CefRefPtr<CefLifeSpanHandler> h = m_client->GetLifeSpanHandler())
        h->OnBeforeClose(this);
    if (CefRefPtr<CefRenderProcessHandler> r = CefRuntimeContext::instance().renderHandler()) {
        if (m_context) {
            r->OnContextReleased(this, m_mainFrame.get(), m_context);
            static_cast<CefV8ContextImpl*>(m_context.get())->release();
            m_context = nullptr;
        }
        r->OnBrowserDestroyed(this);
    }
    delete m_view; // owns the page and the bridge
    m_bridge = nullptr;
    m_mainFrame->detach();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_subframes)
            entry.second->detach();
    }
    CefRuntimeContext::instance().browserClosed(m_identifier);
}

// Engine events ---------------------------------------------------------------------

bool CefBrowserImpl::onNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
    const bool redirect = type == QWebEnginePage::NavigationTypeRedirect;
    const bool serverRedirect = redirect && isMainFrame && m_navigationInFlight;
    cef_transition_type_t transition;
    if (isMainFrame && m_nextTransition != static_cast<cef_transition_type_t>(-1) && !redirect) {
        transition = m_nextTransition;
    } else {
        transition = ceftransition::fromNavigation(type, isMainFrame, serverRedirect, m_inFlightTransition);
    }
    m_nextTransition = static_cast<cef_transition_type_t>(-1);

    CefRefPtr<CefRequestImpl> request = new CefRequestImpl;
    request->setNavigation(str(url.toString()), isMainFrame ? RT_MAIN_FRAME : RT_SUB_FRAME, transition);
    CefRefPtr<CefFrame> frame = isMainFrame ? CefRefPtr<CefFrame>(m_mainFrame.get())
                                            : CefRefPtr<CefFrame>(new CefFrameImpl(this, -1, false));

    if (CefRefPtr<CefRenderProcessHandler> r = CefRuntimeContext::instance().renderHandler()) {
        if (type != QWebEnginePage::NavigationTypeTyped) {
            const cef_navigation_type_t nav =
                type == QWebEnginePage::NavigationTypeLinkClicked     ? NAVIGATION_LINK_CLICKED
                : type == QWebEnginePage::NavigationTypeFormSubmitted ? NAVIGATION_FORM_SUBMITTED
                : type == QWebEnginePage::NavigationTypeBackForward   ? NAVIGATION_BACK_FORWARD
                : type == QWebEnginePage::NavigationTypeReload        ? NAVIGATION_RELOAD
                                                                      : NAVIGATION_OTHER;
            if (r->OnBeforeNavigation(this, frame, request.get(), nav, redirect))
                return false;
        }
    }
    bool cancel = false;
    if (CefRefPtr<CefRequestHandler> h = m_client->GetRequestHandler())
        cancel = h->OnBeforeBrowse(this, frame, request.get(), redirect);
    if (isMainFrame && !cancel) {
        m_navigationInFlight = true;
        if (!redirect)
            m_inFlightTransition = transition;
    }
    return !cancel;
}

void CefBrowserImpl::onLocalFileLink(const QString& url) {
    // What CEF asks for a link click; the engine never loads it, whatever the answer.
    CefRefPtr<CefRequestImpl> request = new CefRequestImpl;
    request->setNavigation(str(url), RT_MAIN_FRAME, TT_LINK);
    if (CefRefPtr<CefRequestHandler> h = m_client->GetRequestHandler())
        h->OnBeforeBrowse(this, m_mainFrame.get(), request.get(), false);
}

void CefBrowserImpl::onPageUrlChanged(const QUrl& url) {
    m_navigationInFlight = false; // committed: redirects from now on are the page's own
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mainUrl = url.toString();
    }
    if (auto h = m_client->GetDisplayHandler())
        h->OnAddressChange(this, m_mainFrame.get(), str(url.toString()));
}

void CefBrowserImpl::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    CefRefPtr<CefLoadHandler> h = m_client->GetLoadHandler();
    const bool canBack = m_page && m_page->history()->canGoBack();
    const bool canForward = m_page && m_page->history()->canGoForward();
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        if (h) {
            h->OnLoadingStateChange(this, true, canBack, canForward);
            h->OnLoadStart(this, m_mainFrame.get());
        }
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (h) {
            // The engine reports no status for a successful load; it was a 2xx (or a data/file document).
            const QString scheme = info.url().scheme();
            h->OnLoadEnd(this, m_mainFrame.get(), scheme.startsWith(QLatin1String("http")) ? 200 : 0);
            h->OnLoadingStateChange(this, false, canBack, canForward);
        }
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        if (h) {
            h->OnLoadError(this, m_mainFrame.get(), ERR_ABORTED, "net::ERR_ABORTED",
                           str(info.url().toString()));
            h->OnLoadingStateChange(this, false, canBack, canForward);
        }
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (h) {
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                // An HTTP error status is a finished load with that status, not a load error.
                h->OnLoadEnd(this, m_mainFrame.get(), info.errorCode());
            } else {
                h->OnLoadError(this, m_mainFrame.get(), static_cast<cef_errorcode_t>(info.errorCode()),
                               str(info.errorString()), str(info.url().toString()));
            }
            h->OnLoadingStateChange(this, false, canBack, canForward);
        }
        return;
    }
}

void CefBrowserImpl::onSubframeLoaded(CefRefPtr<CefFrameImpl> frame) {
    // The engine reports no status for subframes: 0.
    if (auto h = m_client->GetLoadHandler())
        h->OnLoadEnd(this, frame.get(), 0);
}

void CefBrowserImpl::onConsoleMessage(const QString& message, const QString& source, int line) {
    if (auto h = m_client->GetDisplayHandler())
        h->OnConsoleMessage(this, str(message), str(source), line);
}

void CefBrowserImpl::onWindowCloseRequested() {
    CloseBrowser(false);
}

void CefBrowserImpl::onNewWindow(QWebEngineNewWindowRequest& request) {
    // The pop-up's page exists at once but shows nothing and navigates nowhere until
    // the life-span handler has decided; its window name is known only from the page.
    CefRuntimeContext& runtime = CefRuntimeContext::instance();
    auto* popupPage = new CefRuntimePage(runtime.profile(), m_page);
    popupPage->hold();
    request.openIn(popupPage);

    const QUrl targetUrl = request.requestedUrl();
    const cef_window_open_disposition_t wod = disposition(request.destination());
    const bool userGesture = request.isUserInitiated();
    CefPopupFeatures features;
    const QRect geometry = request.requestedGeometry();
    if (geometry.isValid()) {
        features.x = geometry.x();
        features.xSet = 1;
        features.y = geometry.y();
        features.ySet = 1;
        features.width = geometry.width();
        features.widthSet = 1;
        features.height = geometry.height();
        features.heightSet = 1;
    }
    CefRefPtr<CefBrowserImpl> self(this);
    QPointer<CefRuntimePage> guard(popupPage);
    popupPage->runJavaScript(
        QStringLiteral("window.name"), QWebEngineScript::ApplicationWorld,
        [self, guard, targetUrl, wod, userGesture, features](const QVariant& name) {
            if (!guard)
                return;
            CefRuntimePage* page = guard;
            if (self->m_closed) {
                delete page;
                return;
            }
            CefWindowInfo windowInfo;
            windowInfo.popup = 1;
            if (features.widthSet) {
                windowInfo.x = features.x;
                windowInfo.y = features.y;
                windowInfo.width = features.width;
                windowInfo.height = features.height;
            }
            CefRefPtr<CefClient> client = self->m_client;
            CefBrowserSettings settings;
            bool noScriptAccess = false;
            bool cancel = false;
            if (CefRefPtr<CefLifeSpanHandler> h = self->m_client->GetLifeSpanHandler()) {
                cancel = h->OnBeforePopup(self.get(), self->m_mainFrame.get(), str(targetUrl.toString()),
                                          str(name.toString()), wod, userGesture, features, windowInfo,
                                          client, settings, &noScriptAccess);
            }
            if (cancel || !client) {
                delete page;
                return;
            }
            CefRefPtr<CefBrowserImpl> popup = CefRuntimeContext::instance().createBrowser(
                windowInfo, client, QString(), settings, page, true, self->m_windowHandle, true);
            if (!popup)
                return; // createBrowser has deleted the page
            const QUrl held = page->release();
            popup->m_nextTransition = TT_LINK;
            page->load(held.isEmpty() ? targetUrl : held);
        });
}

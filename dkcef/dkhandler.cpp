#include "dkhandler.h"

#include "dkcefproxy.h"
#include "dkcefstring.h"
#include "dkceftask.h"
#include "dkcefzebcloud.h"
#include "dkcontextmenu.h"
#include "dkkeytable.h"
#include "dklog.h"
#include "dklogqueue.h"
#include "dknetworkproxy.h"
#include "dkpopupparent.h"
#include "dkscript.h"
#include "dksettings.h"
#include "trivialclient.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QWidget>

namespace DkCef {

namespace {

// scheme://host[:port] of url, for log lines that must not carry paths or queries.
QString originForLog(const QString& url) {
    const QUrl u(url);
    return u.host().isEmpty() ? u.scheme() + u':' : DkAllCommon::originOf(u);
}

} // namespace

DkHandler::DkHandler(bool isPopup, const QString& popupUrl, const QString& popupName, DkCefZEBCloud* opener)
    : m_proxy(std::make_shared<DkCefProxy>())
    , m_isPopup(isPopup)
    , m_popupUrl(popupUrl)
    , m_popupName(popupName)
    , m_opener(opener) {
    connect(m_proxy.get(), &DkCefProxy::sendCallbackToJSRaw, this, &DkHandler::receCallbackToJSRaw);
    connect(m_proxy.get(), &DkCefProxy::sendExecuteJavaScript, this, &DkHandler::receExecuteJavaScript);
}

DkHandler::~DkHandler() = default;

DkCefZEBCloud* DkHandler::owner() const {
    return m_owner.data();
}

void DkHandler::setOwner(DkCefZEBCloud* owner) {
    m_owner = owner;
}

CefRefPtr<CefBrowser> DkHandler::firstBrowser() const {
    return m_browsers.empty() ? nullptr : m_browsers.front();
}

void DkHandler::setSize(int width, int height) {
    m_width = width;
    m_height = height;
}

QString DkHandler::popupNameFromFrameName(const QString& frameName) {
    if (frameName.isEmpty())
        return QString();
    const QJsonDocument document = QJsonDocument::fromJson(frameName.toUtf8());
    const QJsonValue name = document.object().value(QLatin1String("fname"));
    return name.isString() ? name.toString() : QString();
}

void DkHandler::invokeMainFrameJS(const QString& js) {
    // Holds a reference so that the handler outlives a posted call.
    CefRefPtr<DkHandler> self(this);
    DkCefTask::runOnUiThread([self, js] {
        const CefRefPtr<CefBrowser> browser = self->firstBrowser();
        if (!browser)
            return;
        const CefRefPtr<CefFrame> frame = browser->GetMainFrame();
        if (!frame)
            return;
        DkLogQueue::write(QStringLiteral("invokeMainFrameJS:") + DkScript::logSummary(js));
        frame->ExecuteJavaScript(toCefString(js), frame->GetURL(), 0);
    });
}

void DkHandler::receCallbackToJSRaw(const QString& callback, const QString& result, bool bBase64) {
    const QString js = DkScript::callbackCall(callback, result, bBase64);
    if (js.isEmpty()) {
        DkLogQueue::write(QStringLiteral("callbackToJSRaw dropped: the callback is no plain name (%1 chars)")
                              .arg(callback.size()));
        return;
    }
    invokeMainFrameJS(js);
}

void DkHandler::receExecuteJavaScript(const QString& js) {
    invokeMainFrameJS(js);
}

bool DkHandler::isLocalFileUrl(const QString& url) {
    return url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("media:"), Qt::CaseInsensitive);
}

void DkHandler::openExternalUrl(const QString& url) {
    if (url.startsWith(QLatin1String("mailto:"))) {
        m_desktop.openUrl(QUrl(url));
        return;
    }
    // "File:" and "Media:" name local paths; only existing ones are acted on. A page may name
    // any file, a script or a launcher among them: a file is shown in the file manager, never
    // run with its handler; a folder opens as a folder.
    const QUrl asUrl(url);
    const QString path = asUrl.isLocalFile() ? asUrl.toLocalFile() : url.mid(url.indexOf(u':') + 1);
    const QFileInfo file(path);
    if (!file.exists()) {
        DkLogQueue::write(QStringLiteral("openExternalUrl: local file refused, no such file"));
        return;
    }
    if (file.isDir())
        m_desktop.openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    else
        m_desktop.showFileInFolder(file.absoluteFilePath());
}

void DkHandler::showDevTools(CefRefPtr<CefBrowser> browser) {
    CefWindowInfo info;
    info.SetAsPopup(0, CefString("cef_tool_dev"));
    CefBrowserSettings settings;
    browser->GetHost()->ShowDevTools(info, new TrivialClient, settings, CefPoint(0, 0));
}

// CefClient

bool DkHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                         CefRefPtr<CefProcessMessage> message) {
    const std::string name = message->GetName().ToString();
    if (name == "notify_browser_pid" || name == "notify_script_exception")
        return true;
    const auto it = m_routers.constFind(browser->GetIdentifier());
    if (it == m_routers.constEnd() || !it.value())
        return false;
    return it.value()->OnProcessMessageReceived(browser, source_process, message);
}

// CefDisplayHandler

void DkHandler::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
    emit sendTitleChange(toQString(title));
}

void DkHandler::OnFaviconURLChange(CefRefPtr<CefBrowser>, const std::vector<CefString>& icon_urls) {
    if (!icon_urls.empty())
        emit sendIconUrlChange(toQString(icon_urls.front()));
}

void DkHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser>, bool fullscreen) {
    m_fullScreen = fullscreen;
    emit sendFullscreenModeChange(fullscreen);
}

// CefLifeSpanHandler

bool DkHandler::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url,
                              const CefString& target_frame_name, CefLifeSpanHandler::WindowOpenDisposition,
                              bool, const CefPopupFeatures&, CefWindowInfo& windowInfo,
                              CefRefPtr<CefClient>& client, CefBrowserSettings&, bool*) {
    const QString url = toQString(target_url);
    const QString name = popupNameFromFrameName(toQString(target_frame_name));
    bool dealed = false;
    emit sendBrowserPopup(url, dealed);
    if (dealed)
        return true;
    client = new DkHandler(true, url, name, m_owner);
    windowInfo.SetAsChild(DkPopupParent::handle(), CefRect(0, 0, 0, 0));
    return false;
}

void DkHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    m_browsers.push_back(browser);
    const int id = browser->GetIdentifier();
    if (!m_routers.contains(id)) {
        CefRefPtr<CefMessageRouterBrowserSide> router =
            CefMessageRouterBrowserSide::Create(CefMessageRouterConfig());
        if (router)
            router->AddHandler(this, false);
        m_routers.insert(id, router);
    }
    if (m_width > 0 && m_height > 0)
        DkCefZEBCloud::placeBrowserWindow(browser, m_width, m_height);
    emit sendBrowserCreated();
    if (m_isPopup && m_opener) {
        auto* cloud = new DkCefZEBCloud(this);
        emit m_opener->sendNotifyWindowCreated(cloud, m_popupUrl, m_popupName);
    }
}

bool DkHandler::DoClose(CefRefPtr<CefBrowser>) {
    emit sendCloseBrowser();
    return true;
}

void DkHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    for (auto it = m_browsers.begin(); it != m_browsers.end(); ++it) {
        if ((*it)->IsSame(browser)) {
            m_browsers.erase(it);
            break;
        }
    }
    const auto router = m_routers.find(browser->GetIdentifier());
    if (router != m_routers.end()) {
        if (router.value())
            router.value()->RemoveHandler(this);
        m_routers.erase(router);
    }
}

// CefLoadHandler

void DkHandler::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) {
    emit sendBrowserLoadEnd();
}

void DkHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefLoadHandler::ErrorCode errorCode, const CefString& errorText,
                            const CefString& failedUrl) {
    if (errorCode == ERR_ABORTED)
        return;
    const CefRefPtr<CefFrame> mainFrame = browser->GetMainFrame();
    if (!frame || !mainFrame || frame->GetURL() != mainFrame->GetURL())
        return;
    const QString text = toQString(errorText);
    // The page takes the failed URL's origin, so nothing from the URL may become markup.
    const QString html =
        QStringLiteral(
            "<html><body bgcolor=\"white\"><h2>Failed to load URL %1 with error %2 (%3).</h2></body></html>")
            .arg(toQString(failedUrl).toHtmlEscaped(), text.toHtmlEscaped())
            .arg(static_cast<int>(errorCode));
    m_errorTextUrl = toQString(failedUrl);
    frame->LoadString(toCefString(html), failedUrl);
    emit sendBrowserLoadError(errorCode, text);
}

// CefDragHandler

bool DkHandler::OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData> dragData, DragOperationsMask) {
    QStringList paths;
    std::vector<CefString> names;
    if (dragData && dragData->GetFileNames(names)) {
        for (const CefString& name : names)
            paths << toQString(name);
    }
    m_proxy->dragFilesEntered(paths);
    return false;
}

// CefRequestHandler

bool DkHandler::GetAuthCredentials(CefRefPtr<CefBrowser>, const CefString& origin_url, bool isProxy,
                                   const CefString& host, int, const CefString&, const CefString&,
                                   CefRefPtr<CefAuthCallback> callback) {
    if (!isProxy) {
        DkAllCommon::writeLog(QStringLiteral("cef: %1 asks for credentials, refused").arg(toQString(host)));
        return false;
    }
    DkProxyLogin login;
    if (!DkNetworkProxy::engineLogin(QUrl(toQString(origin_url)), toQString(host), login))
        return false;
    callback->Continue(toCefString(login.user), toCefString(login.password));
    return true;
}

bool DkHandler::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request,
                               bool) {
    const uint32 transition = request->GetTransitionType();
    if (!m_errorTextUrl.isEmpty()) {
        // The error text loaded over a failed page is not reported as a navigation: the
        // host would take it for a new page and hide its own error page.
        const QString url = toQString(request->GetURL());
        const bool errorText = url.startsWith(QLatin1String("data:")) || url == m_errorTextUrl;
        m_errorTextUrl.clear();
        if (errorText)
            return false;
    }
    DkNetworkProxy::engineNavigates();
    const QString url = toQString(request->GetURL());
    const bool followedLink = transition == TT_LINK || transition == TT_CLIENT_REDIRECT_FLAG;
    // No local file is ever shown inside the client, however the navigation came about
    // (the engine hands the scheme over in lower case).
    if (isLocalFileUrl(url) && !followedLink) {
        DkLogQueue::write(
            QStringLiteral("navigation to a local file refused (transition %1)").arg(transition));
        return true;
    }
    if (!followedLink) {
        emit sendBeforeBrowse();
        return false;
    }
    bool intercept = false;
    emit sendBeforeBrowseByClientRedirect(intercept);
    if (intercept)
        return true;
    if (isLocalFileUrl(url) || url.startsWith(QLatin1String("mailto:"))) {
        openExternalUrl(url);
        return true;
    }
    const QString accountHost = DkAllCommon::accountHost();
    if (!accountHost.isEmpty() && url.contains(accountHost))
        emit sendNeedCheckUserState();
    emit sendBeforeBrowse();
    return false;
}

// CefContextMenuHandler

void DkHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                    CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
    if (!model)
        return;
    // The engine's own entries (its developer and navigation items among them) never show.
    model->Clear();
    if (!params)
        return;
    DkContextMenu::Target target;
    target.selection = toQString(params->GetSelectionText());
    target.linkUrl = toQString(params->GetLinkUrl());
    target.image = params->HasImageContents();
    target.imageUrl = toQString(params->GetSourceUrl());
    const auto entries = DkContextMenu::entries(target, static_cast<DkContextMenu::Kind>(m_contextMenu));
    for (const DkContextMenu::Entry& entry : entries) {
        if (entry.command == DkContextMenu::Separator)
            model->AddSeparator();
        else
            model->AddItem(entry.command, toCefString(entry.label));
    }
}

bool DkHandler::OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                     CefRefPtr<CefContextMenuParams> params, int command_id, EventFlags) {
    const QString link = params ? toQString(params->GetLinkUrl()) : QString();
    switch (command_id) {
    case DkContextMenu::CopyLink:
        QGuiApplication::clipboard()->setText(link);
        return true;
    case DkContextMenu::OpenLink:
        if (DkContextMenu::isOpenableLink(link) && m_desktop.openUrl)
            m_desktop.openUrl(QUrl(link));
        return true;
    case DkContextMenu::Print:
        emit sendContextMenuPrint();
        return true;
    case DkContextMenu::SavePdf:
        emit sendContextMenuSavePdf();
        return true;
    case DkContextMenu::SaveImage: {
        const QString image = params ? toQString(params->GetSourceUrl()) : QString();
        if (DkContextMenu::isOpenableLink(image))
            emit sendContextMenuSaveImage(image);
        return true;
    }
    default:
        return false; // copy and copy image: the engine's commands
    }
}

// CefDownloadHandler

void DkHandler::downloadTo(const QString& url, const QString& path) {
    const CefRefPtr<CefBrowser> browser = firstBrowser();
    if (!browser || path.isEmpty()) {
        emit sendDownloadToFinished(path, false);
        return;
    }
    m_downloads.insert(url, path);
    browser->GetHost()->StartDownload(toCefString(url));
}

void DkHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> download_item,
                                 const CefString&, CefRefPtr<CefBeforeDownloadCallback> callback) {
    const QString path = download_item ? m_downloads.take(toQString(download_item->GetURL())) : QString();
    if (!path.isEmpty() && callback)
        callback->Continue(toCefString(path), false);
}

void DkHandler::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> download_item,
                                  CefRefPtr<CefDownloadItemCallback>) {
    if (download_item && (download_item->IsComplete() || download_item->IsCanceled()))
        emit sendDownloadToFinished(toQString(download_item->GetFullPath()), download_item->IsComplete());
}

// CefFindHandler

void DkHandler::OnFindResult(CefRefPtr<CefBrowser>, int, int count, const CefRect&, int activeMatchOrdinal,
                             bool finalUpdate) {
    if (finalUpdate)
        emit sendFindResult(count, activeMatchOrdinal);
}

// CefKeyboardHandler

bool DkHandler::OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle) {
    if (event.type == KEYEVENT_RAWKEYDOWN) {
        // Escape is the way out of a page's full screen, whatever the page does with it.
        if (event.windows_key_code == DkKeyTable::Escape && m_fullScreen && browser && browser->GetHost())
            browser->GetHost()->ExitFullscreen(true);
        m_keyDownModifiers.insert(event.windows_key_code, event.modifiers);
        return false;
    }
    if (event.type != KEYEVENT_KEYUP)
        return false;
    // A shortcut is its key with the modifiers held as that key went down: a key-up reports
    // the modifiers held at the release, and the modifier keys are often released first
    // (Ctrl, then W). A release whose press this browser never saw has only its own.
    const auto pressed = m_keyDownModifiers.constFind(event.windows_key_code);
    const uint32 modifiers = pressed != m_keyDownModifiers.constEnd() ? *pressed : event.modifiers;
    m_keyDownModifiers.remove(event.windows_key_code);
    const int action = DkKeyTable::action(event.windows_key_code, (modifiers & EVENTFLAG_CONTROL_DOWN) != 0,
                                          (modifiers & EVENTFLAG_SHIFT_DOWN) != 0);
    if (action == DkKeyTable::DevTools)
        showDevTools(browser);
    else if (action != DkKeyTable::None)
        emit sendVKClick(action);
    return false;
}

// CefMessageRouterBrowserSide::Handler

bool DkHandler::OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int64, const CefString& request,
                        bool, CefRefPtr<CefMessageRouterBrowserSide::Callback>) {
    if (!m_proxy)
        return false;
    const QString frameUrl = frame ? toQString(frame->GetURL()) : QString();
    if (!DkAllCommon::isTrustedOrigin(frameUrl)) {
        DkLogQueue::write(QStringLiteral("cefQuery refused from origin %1 (%2 chars)")
                              .arg(originForLog(frameUrl))
                              .arg(request.length()));
        return true;
    }
    const QString text = toQString(request);
    if (m_isPopup)
        m_proxy->dispatchQuery(text);
    else
        QMetaObject::invokeMethod(m_proxy.get(), "OnJSQuery", Qt::QueuedConnection, Q_ARG(QString, text));
    return true;
}

} // namespace DkCef

#include "dkcefzebcloud.h"

#include "dkcefproxy.h"
#include "dkcefstring.h"
#include "dkceftask.h"
#include "dkhandler.h"

#include <QMetaMethod>
#include <QWidget>
#include <cmath>

namespace DkCef {

namespace {

void registerTypes() {
    static const bool registered = [] {
        qRegisterMetaType<DkCef::ICefZEBCloud*>();
        qRegisterMetaType<DkCef::ICefZEBCloud*>("ICefZEBCloud*");
        return true;
    }();
    Q_UNUSED(registered);
}

QMetaMethod findMethod(const QObject* object, const char* signature) {
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    return index < 0 ? QMetaMethod() : meta->method(index);
}

// Connects signal to slot by name when both exist; a receiver without the slot gets no connection.
void connectByName(QObject* sender, const char* signal, QObject* receiver, const char* slot,
                   Qt::ConnectionType type = Qt::AutoConnection) {
    const QMetaMethod from = findMethod(sender, signal);
    const QMetaMethod to = findMethod(receiver, slot);
    if (from.isValid() && from.methodType() == QMetaMethod::Signal && to.isValid())
        QObject::connect(sender, from, receiver, to, type);
}

// Tells the handler's receivers where the PDF went.
class PdfPrintCallback final : public CefPdfPrintCallback {
public:
    explicit PdfPrintCallback(CefRefPtr<DkHandler> handler)
        : m_handler(std::move(handler)) {}
    void OnPdfPrintFinished(const CefString& path, bool ok) override {
        emit m_handler->sendPdfPrintFinished(toQString(path), ok);
    }

private:
    CefRefPtr<DkHandler> m_handler;
    IMPLEMENT_REFCOUNTING(PdfPrintCallback);
};

} // namespace

DkCefZEBCloud::DkCefZEBCloud(DkHandler* handler)
    : m_handler(handler ? handler : new DkHandler(false, QString(), QString(), nullptr)) {
    registerTypes();
    m_handler->setOwner(this);
}

DkCefZEBCloud::~DkCefZEBCloud() = default;

void DkCefZEBCloud::placeBrowserWindow(CefRefPtr<CefBrowser> browser, int width, int height) {
    if (!browser || !browser->GetHost())
        return;
    if (QWidget* window = QWidget::find(browser->GetHost()->GetWindowHandle()))
        window->setGeometry(0, 0, width, height);
}

void DkCefZEBCloud::connectReceiver(QObject* receiver) {
    if (!receiver)
        return;
    DkHandler* h = m_handler.get();
    QObject* p = m_handler->proxy().get();
    connectByName(h, "sendBeforeBrowseByClientRedirect(bool&)", receiver,
                  "receBeforeBrowseByClientRedirect(bool&)", Qt::DirectConnection);
    connectByName(h, "sendBeforeBrowse()", receiver, "receBeforeBrowse()");
    connectByName(h, "sendBrowserCreated()", receiver, "receBrowserCreated()");
    connectByName(h, "sendBrowserLoadEnd()", receiver, "receBrowserLoadEnd()");
    connectByName(h, "sendBrowserLoadError(int,QString)", receiver, "receBrowserLoadError(int,QString)");
    connectByName(h, "sendBrowserPopup(QString,bool&)", receiver, "receBrowserPopup(QString,bool&)",
                  Qt::DirectConnection);
    connectByName(h, "sendTitleChange(QString)", receiver, "receBrowserTitleChange(QString)");
    connectByName(h, "sendIconUrlChange(QString)", receiver, "receBrowserIconUrlChange(QString)");
    connectByName(p, "sendJsLoadedFinished()", receiver, "receJsLoadedFinished()");
    connectByName(h, "sendNeedCheckUserState()", receiver, "receNeedCheckUserState()");
    connectByName(h, "sendCloseBrowser()", receiver, "receCloseBrowser()");
    connectByName(h, "sendFullscreenModeChange(bool&)", receiver, "receFullscreenModeChange(bool&)",
                  Qt::DirectConnection);
    connectByName(h, "sendBeginDownload()", receiver, "receBeginDownload()");
    connectByName(h, "sendEndDownload()", receiver, "receEndDownload()");
    connectByName(p, "sendOpenFile(QString,QString)", receiver, "receOpenFile(QString,QString)");
    connectByName(p, "sendRegistDownloadListener(QString)", receiver, "receRegistDownloadListener(QString)");
    connectByName(p, "sendDownloadFiles(QStringList)", receiver, "receDownloadFiles(QStringList)");
    connectByName(p, "sendCancelFileDownload(QStringList)", receiver, "receCancelFileDownload(QStringList)");
    connectByName(p, "sendRegistUploadListener(QString)", receiver, "receRegistUploadListener(QString)");
    connectByName(p, "sendCancelFileUpload(QString)", receiver, "receCancelFileUpload(QString)");
    connectByName(p, "sendUploadFile(QString,QString,QString,QString,bool)", receiver,
                  "receUploadFile(QString,QString,QString,QString,bool)");
    connectByName(h, "sendVKClick(int)", receiver, "receVKClick(int)");
    connectByName(h, "sendFindResult(int,int)", receiver, "receFindResult(int,int)");
    connectByName(h, "sendPdfPrintFinished(QString,bool)", receiver, "recePdfPrintFinished(QString,bool)");
    connectByName(h, "sendContextMenuPrint()", receiver, "receContextMenuPrint()");
    connectByName(h, "sendContextMenuSavePdf()", receiver, "receContextMenuSavePdf()");
    connectByName(h, "sendContextMenuSaveImage(QString)", receiver, "receContextMenuSaveImage(QString)");
    connectByName(h, "sendDownloadToFinished(QString,bool)", receiver,
                  "receDownloadToFinished(QString,bool)");
    connectByName(p, "sendOpenPayment(QString)", receiver, "receOpenPayment(QString)");
    connectByName(p, "sendOpenWebPayment(QString)", receiver, "receOpenWebPayment(QString)");
    connectByName(p, "sendCloseWindow()", receiver, "receCloseWindow()");
    connectByName(receiver, "sendVipUpgrade()", p, "receVipUpgrade()");
    connectByName(p, "sendLoadBigWebviewUrl(QString)", receiver, "receLoadBigWebviewUrl(QString)");
    connectByName(p, "sendLoadTinyWebviewUrl(QString)", receiver, "receLoadTinyWebviewUrl(QString)");
    connectByName(p, "sendIdentityFinish()", receiver, "receCloseBrowser()");
    connectByName(p, "sendLumoLogout()", receiver, "receLumoLogout()");
    connectWindowCreated(receiver);
}

void DkCefZEBCloud::connectWindowCreated(QObject* receiver) {
    QMetaMethod slot = findMethod(receiver, "receNotifyWindowCreated(DkCef::ICefZEBCloud*,QString,QString)");
    if (!slot.isValid())
        slot = findMethod(receiver, "receNotifyWindowCreated(ICefZEBCloud*,QString,QString)");
    if (!slot.isValid())
        return;
    const QMetaMethod signal = QMetaMethod::fromSignal(&DkCefZEBCloud::sendNotifyWindowCreated);
    if (slot.parameterTypeName(0) == signal.parameterTypeName(0)) {
        connect(this, signal, receiver, slot);
        return;
    }
    // A receiver inside the namespace names the type without it, and connections by
    // name compare type names; the call then passes the pointer under the receiver's name.
    const QByteArray typeName = slot.parameterTypeName(0);
    connect(this, &DkCefZEBCloud::sendNotifyWindowCreated, receiver,
            [receiver, slot, typeName](ICefZEBCloud* cloud, const QString& url, const QString& name) {
                slot.invoke(receiver, Qt::DirectConnection, QGenericArgument(typeName.constData(), &cloud),
                            Q_ARG(QString, url), Q_ARG(QString, name));
            });
}

void DkCefZEBCloud::connectLoginReceiver(QObject* receiver) {
    if (!receiver)
        return;
    QObject* p = m_handler->proxy().get();
    connectByName(p, "sendVerifyCallback(QString)", receiver, "receVerifyCallback(QString)");
    connectByName(p, "sendTwiceVerifyCallback(QString)", receiver, "receTwiceVerifyCallback(QString)");
    connectByName(p, "sendBackToZebAccountLogin()", receiver, "receBackToZebAccountLogin()");
    connectByName(p, "sendLoginCallback(QString)", receiver, "receLoginCallback(QString)");
}

void DkCefZEBCloud::setWindowInfo(const QSize& size, WId parent) {
    m_width = size.width();
    m_height = size.height();
    m_parent = parent;
}

void DkCefZEBCloud::notifyMoveOrResizeStarted() {
    for (const CefRefPtr<CefBrowser>& browser : m_handler->browsers())
        browser->GetHost()->NotifyMoveOrResizeStarted();
}

void DkCefZEBCloud::resize(int width, int height) {
    m_handler->setSize(width, height);
    for (const CefRefPtr<CefBrowser>& browser : m_handler->browsers())
        placeBrowserWindow(browser, width, height);
}

bool DkCefZEBCloud::loadUrl(const QString& url) {
    if (url.isEmpty() || !m_parent)
        return false;
    const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser();
    if (!m_created) {
        m_created = true;
        if (!m_handler->isPopup()) {
            createBrowser(url);
            return true;
        }
        if (browser) {
            QWidget* window = QWidget::find(browser->GetHost()->GetWindowHandle());
            QWidget* parent = QWidget::find(m_parent);
            if (window && parent) {
                window->setParent(parent);
                window->show();
            }
            browser->GetMainFrame()->LoadURL(toCefString(url));
        }
        return true;
    }
    if (!browser)
        return false;
    browser->GetMainFrame()->LoadURL(toCefString(url));
    return true;
}

void DkCefZEBCloud::createBrowser(const QString& url) {
    CefRefPtr<DkHandler> handler = m_handler;
    const int width = m_width;
    const int height = m_height;
    const WId parent = m_parent;
    // On the UI thread the browser is made at once, so its first navigation can start
    // before the GUI thread turns to anything else (the first paint of a new window).
    if (CefCurrentlyOn(TID_UI)) {
        CefWindowInfo info;
        info.SetAsChild(parent, CefRect(0, 0, width, height));
        CefBrowserHost::CreateBrowserSync(info, handler.get(), toCefString(url), CefBrowserSettings(),
                                          nullptr);
        return;
    }
    DkCefTask::runOnUiThread([handler, width, height, parent, url] {
        CefWindowInfo info;
        info.SetAsChild(parent, CefRect(0, 0, width, height));
        CefBrowserSettings settings;
        CefBrowserHost::CreateBrowser(info, handler.get(), toCefString(url), settings, nullptr);
    });
}

void DkCefZEBCloud::callbackToJSRaw(const QString& callback, const QString& result, bool bBase64) {
    m_handler->receCallbackToJSRaw(callback, result, bBase64);
}

QString DkCefZEBCloud::url() {
    const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser();
    return browser ? toQString(browser->GetMainFrame()->GetURL()) : QString();
}

void DkCefZEBCloud::setFocus() {
    if (const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser())
        browser->GetHost()->SetFocus(true);
}

void DkCefZEBCloud::wasHidden(bool hidden) {
    for (const CefRefPtr<CefBrowser>& browser : m_handler->browsers())
        browser->GetHost()->WasHidden(hidden);
}

bool DkCefZEBCloud::setLifecycleState(int state) {
    if (state < LifecycleActive || state > LifecycleDiscarded)
        return false;
    const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser();
    if (!browser)
        return false;
    return browser->GetHost()->SetLifecycleState(static_cast<cef_lifecycle_state_t>(state));
}

int DkCefZEBCloud::lifecycleState() {
    const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser();
    return browser ? static_cast<int>(browser->GetHost()->GetLifecycleState()) : LifecycleActive;
}

void DkCefZEBCloud::find(const QString& text, bool forward, bool findNext) {
    if (const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser())
        browser->GetHost()->Find(toCefString(text), forward, false, findNext);
}

void DkCefZEBCloud::stopFinding() {
    if (const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser())
        browser->GetHost()->StopFinding(true);
}

void DkCefZEBCloud::setZoomPercent(int percent) {
    // The browser's zoom level is a power of 1.2: level = log(factor) / log(1.2).
    if (const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser())
        browser->GetHost()->SetZoomLevel(std::log(percent / 100.0) / std::log(1.2));
}

int DkCefZEBCloud::zoomPercent() {
    const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser();
    return browser ? int(std::lround(100 * std::pow(1.2, browser->GetHost()->GetZoomLevel()))) : 100;
}

void DkCefZEBCloud::print() {
    if (const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser())
        browser->GetHost()->Print();
}

void DkCefZEBCloud::setContextMenu(int menu) {
    m_handler->setContextMenu(menu);
}

void DkCefZEBCloud::downloadTo(const QString& url, const QString& path) {
    m_handler->downloadTo(url, path);
}

void DkCefZEBCloud::printToPdf(const QString& path) {
    const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser();
    if (!browser) {
        emit m_handler->sendPdfPrintFinished(path, false);
        return;
    }
    browser->GetHost()->PrintToPDF(toCefString(path), CefPdfPrintSettings(), new PdfPrintCallback(m_handler));
}

int DkCefZEBCloud::recommendedLifecycleState() {
    const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser();
    return browser ? static_cast<int>(browser->GetHost()->GetRecommendedLifecycleState()) : LifecycleActive;
}

void DkCefZEBCloud::exitFullScreen() {
    if (const CefRefPtr<CefBrowser> browser = m_handler->firstBrowser())
        browser->GetHost()->ExitFullscreen(true);
}

} // namespace DkCef

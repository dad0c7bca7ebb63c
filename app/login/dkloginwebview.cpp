#include "dkloginwebview.h"

#include "dkcefloader.h"
#include "dkcirclewait.h"
#include "dkhttpurl.h"
#include "dklog.h"
#include "dkloginrules.h"
#include "dklogintype.h"
#include "dkloginworker.h"
#include "dkusagereports.h"
#include "dkwindowlayout.h"
#include "icef.h"
#include "icefzebcloud.h"

#include <QDebug>
#include <QDesktopServices>
#include <QResizeEvent>
#include <QUrl>

DkLoginWebView::DkLoginWebView(QWidget* host, int loginType)
    : DkLoginBaseView(host, loginType) {
    if (DkCef::ICef* cef = DkCefLoader::instance().cef())
        m_cloud = cef->createBrowser();
    if (m_cloud) {
        m_cloud->connectLoginReceiver(this);
        m_cloud->connectReceiver(this);
    } else {
        DkAllCommon::writeLog(
            QStringLiteral("login view: no browser instance for login type %1").arg(loginType));
    }
}

DkLoginWebView::~DkLoginWebView() {
    detachWorkers();
}

QWidget* DkLoginWebView::browserHost() {
    return this;
}

void DkLoginWebView::start() {
    if (!m_started) {
        m_started = true;
        // The browser will be a native child window of the host; the spinner and the error
        // panel lie above it, so they are native windows too. Only these: every other widget
        // of the window stays in the window's own surface (each native window costs a
        // present of its own whenever the window paints).
        makeOwnNativeWindow(browserHost());
        makeOwnNativeWindow(waitWidget());
    }
    showWait(true);
    dropPendingWork();
    const int type = loginType();
    runOnPool([type](DkCore::IDkCoreServer* core, DkLoginWorkerLink& link) {
        DkLoginWorker(core, link).fetchLoginUrl(type);
    });
}

void DkLoginWebView::stop() {
    dropPendingWork();
    loadUrl(QStringLiteral("about:blank"));
}

void DkLoginWebView::setZoomPercent(int percent) {
    m_zoomPercent = percent;
    applyZoom();
}

// The engine keeps a zoom for the page it was set on; each page loaded later gets it again.
void DkLoginWebView::applyZoom() {
    if (m_cloud && m_zoomPercent != 100)
        m_cloud->setZoomPercent(m_zoomPercent);
}

void DkLoginWebView::notifyMoveOrResizeStarted() {
    if (m_cloud)
        m_cloud->notifyMoveOrResizeStarted();
}

void DkLoginWebView::loadUrl(const QString& url) {
    setKeepWait(false);
    // The QQ page shows itself at once; the others keep the spinner until they have loaded.
    if (url.contains(QLatin1String("qq")))
        showWait(false);
    m_url = url;
    m_loadFailed = false;
    // The browser is made at the first load, at the host's size then (the window laid out
    // first when it is not shown yet), so the page is not laid out at a passing size first.
    bool madeHere = false;
    if (m_cloud && m_started && !m_windowInfoGiven) {
        m_windowInfoGiven = true;
        madeHere = true;
        QWidget* host = browserHost();
        DkWindowLayout::layOutIfHidden(host);
        m_cloud->setWindowInfo(host->size(), host->winId());
    }
    // An instance whose browser is still being made refuses the load; it is made again
    // once the browser is there, so the last address asked for is the one shown.
    if (m_cloud && !m_cloud->loadUrl(url))
        m_pendingUrl = url;
    else
        m_pendingUrl.clear();
    // The engine's own widgets, made inside the browser's window by the first load, tell the
    // engine the page's size only when they are laid out: before that load, not at the show.
    if (madeHere)
        DkWindowLayout::layOutIfHidden(browserHost());
}

void DkLoginWebView::onLoginFail(const QString& errCode, const QString& errMsg) {
    setKeepWait(false);
    const QString text = DkLoginRules::failureText(errCode, errMsg);
    showWait(false);
    showErrorPage(text);
    firstLoadDone();
    const QString label = DkLoginRules::resultEventLabel(loginType());
    if (label.isEmpty())
        return;
    DkAllCommon::reportLoginFail(label, errCode);
    DkAllCommon::writeLog(DkLoginRules::failureLogPrefix(loginType()) + errCode + QLatin1Char(' ') + errMsg);
}

// The spinner stays: the window goes once the session hears of the sign-in.
void DkLoginWebView::onLoginSuccess() {
    const qint64 elapsed = loginStart().isNull() ? 0 : loginStart().msecsTo(QDateTime::currentDateTime());
    const QString label = DkLoginRules::resultEventLabel(loginType());
    if (!label.isEmpty())
        DkAllCommon::reportLoginSuccess(label, isNewUser(), static_cast<qint32>(elapsed));
}

// Browser events

// After a load error the engine shows its own error document, which is browsed too; the
// panel stays until this view loads an address again.
void DkLoginWebView::receBeforeBrowse() {
    if (!m_loadFailed)
        hideErrorPage();
}

void DkLoginWebView::receBrowserCreated() {
    hideErrorPage();
    applyZoom();
    // Queued: the runtime starts the browser's first address after telling of its creation.
    if (!m_pendingUrl.isEmpty())
        QMetaObject::invokeMethod(this, &DkLoginWebView::loadPendingUrl, Qt::QueuedConnection);
}

void DkLoginWebView::loadPendingUrl() {
    if (m_pendingUrl.isEmpty() || !m_cloud)
        return;
    const QString url = m_pendingUrl;
    m_pendingUrl.clear();
    m_cloud->loadUrl(url);
}

// A page that has loaded is no failure any more, should its start have gone unnoticed.
void DkLoginWebView::receBrowserLoadEnd() {
    applyZoom();
    showWait(false);
    if (!m_loadFailed)
        hideErrorPage();
    firstLoadDone();
}

// The engine's text is the code for support, below a sentence the user understands.
void DkLoginWebView::receBrowserLoadError(int errorCode, QString msg) {
    m_loadFailed = true;
    showWait(false);
    showLoadErrorPage(errorCode, msg);
    firstLoadDone();
}

void DkLoginWebView::firstLoadDone() {
    if (m_firstLoadDone)
        return;
    m_firstLoadDone = true;
    emit sendFirstLoadDone();
}

// Runs on the engine's thread of the event, synchronously: dealed must be set before returning.
void DkLoginWebView::receBrowserPopup(QString targetUrl, bool& dealed) {
    dealed = true;
    if (DkAllCommon::isHttpUrl(targetUrl))
        QDesktopServices::openUrl(QUrl(targetUrl));
    else
        qDebug() << "login view: pop-up address refused, it is no web page";
}

void DkLoginWebView::onErrorPageClick() {
    start();
}

void DkLoginWebView::resizeEvent(QResizeEvent* event) {
    DkLoginBaseView::resizeEvent(event);
    waitWidget()->setGeometry(QRect(QPoint(), event->size()));
    if (m_cloud)
        m_cloud->resize(event->size().width(), event->size().height());
}

#include "dkcefctrl.h"

#include "cef_app.h"
#include "cef_runtime_loader.h"
#include "dkcefapp.h"
#include "dkcefdirectory.h"
#include "dkcefstring.h"
#include "dkcefzebcloud.h"
#include "dkclientdescription.h"
#include "dkclientidentity.h"
#include "dkfolders.h"
#include "dklog.h"
#include "dknetworkproxy.h"
#include "dksettings.h"

#include <QFileInfo>
#include <cstdio>
#include <stdexcept>
#include <strings.h>

namespace DkCef {

namespace {

const char userAgentTemplate[] = "Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                 "Chrome/47.0.2526.111 Safari/537.36 %1";

// The runtime library is opened from the browser's folder by full path; an empty
// answer leaves the choice to the normal library search.
std::string runtimeLibraryHook(const std::string& libraryName) {
    if (strcasecmp(libraryName.c_str(), DkCefDirectory::LibraryName) != 0)
        return std::string();
    return DkCefDirectory::libraryPath(DkCefDirectory::find()).toStdString();
}

// Empty when the folder cannot be used: the browser then keeps its cache and cookies in memory
// for this run, as the client does its other files when its data folder cannot be written.
QString cacheFolder() {
    QString folder;
    try {
        folder = DkAllCommon::getCefCacheFolder();
    } catch (const std::runtime_error& e) {
        DkAllCommon::writeLog(QStringLiteral("cef cache folder unavailable: ") +
                              QString::fromLocal8Bit(e.what()));
        return QString();
    }
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) {
        DkAllCommon::writeLog(QStringLiteral("cef cache folder unavailable, kept in memory: ") + folder);
        return QString();
    }
    return folder;
}

} // namespace

DkCefCtrl::DkCefCtrl() {
    cefwrapper::setLoadHook(runtimeLibraryHook);
}

DkCefCtrl::~DkCefCtrl() {
    shutdown();
}

DkCefCtrl* DkCefCtrl::instance() {
    static DkCefCtrl ctrl;
    return &ctrl;
}

QString DkCefCtrl::productToken() {
    return QStringLiteral("Loft/%1 (%2)")
        .arg(QString::fromLatin1(DkAllCommon::getClientVersion()),
             QString::fromLatin1(DkAllCommon::getChannelId()));
}

QString DkCefCtrl::userAgent() {
    return QString::fromLatin1(userAgentTemplate).arg(productToken());
}

int DkCefCtrl::init() {
    // Started, or failed to start: either way a second call changes nothing.
    if (m_initialized || !m_startError.isEmpty())
        return -1;
    CefRefPtr<DkCefApp> app(new DkCefApp);
    const CefMainArgs args;
    const int exitCode = CefExecuteProcess(args, app.get(), nullptr);
    if (exitCode >= 0)
        return exitCode;

    CefSettings settings;
    settings.single_process = 0;
    settings.no_sandbox = 1;
    settings.multi_threaded_message_loop = 1;
    settings.uncaught_exception_stack_size = 10;
    CefString(&settings.cache_path) = toCefString(cacheFolder());
    CefString(&settings.locale) = "zh-CN";
    CefString(&settings.accept_language_list) = "zh-CN";
    settings.log_severity = LOGSEVERITY_DISABLE;
    CefString(&settings.user_agent) = toCefString(userAgent());

    if (!CefInitialize(args, settings, app.get(), nullptr)) {
        // Nothing could be shown without the engine: the application reads the reason
        // (startError()) and ends instead of running without pages.
        const QString error = QString::fromStdString(cefwrapper::loadError());
        m_startError = cefwrapper::isRuntimeLoaded() ? QStringLiteral("浏览器组件初始化失败")
                                                     : QStringLiteral("找不到浏览器组件");
        DkAllCommon::writeLog(QStringLiteral("CefInitialize failed: ") +
                              (error.isEmpty() ? QStringLiteral("the runtime refused to start") : error));
        std::fprintf(stderr, "DkCef: the browser runtime did not start %s\n",
                     error.toLocal8Bit().constData());
        return -1;
    }
    m_initialized = true;
    setServiceCookie(QStringLiteral("zebua"), DkAllCommon::getClientDescriptionBase64(), false);
    return -1;
}

void DkCefCtrl::shutdown() {
    if (!m_initialized)
        return;
    CefShutdown();
    m_initialized = false;
}

std::shared_ptr<ICefZEBCloud> DkCefCtrl::createBrowser() {
    return std::make_shared<DkCefZEBCloud>();
}

void DkCefCtrl::setSessionCookie(const QString& sid) {
    setServiceCookie(QStringLiteral("zeb_sid"), sid, true);
}

void DkCefCtrl::setProxyAuthenticator(IDkProxyAuthenticator* authenticator) {
    DkNetworkProxy::setAuthenticator(authenticator);
}

QString DkCefCtrl::cookieTargetUrl() {
    return cookieScope().url;
}

DkCefCtrl::CookieScope DkCefCtrl::cookieScope() {
    // "https://.zebdocs.com/" is no valid URL for the parser (a host cannot start with a
    // dot), so the leading dot is taken off by hand and becomes the cookie's domain.
    const QString setting = DkAllCommon::serviceCookieUrl();
    const qsizetype schemeEnd = setting.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0)
        return CookieScope{setting, QString(), false};
    QString rest = setting.mid(schemeEnd + 3);
    const qsizetype pathStart = rest.indexOf(u'/');
    if (pathStart >= 0)
        rest.truncate(pathStart);
    CookieScope scope;
    scope.secure = setting.left(schemeEnd).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (rest.startsWith(u'.')) {
        rest.remove(0, 1);
        const qsizetype portStart = rest.lastIndexOf(u':');
        scope.domain = u'.' + (portStart >= 0 ? rest.left(portStart) : rest);
    }
    scope.url = setting.left(schemeEnd) + QStringLiteral("://") + rest + u'/';
    return scope;
}

CefCookie DkCefCtrl::serviceCookie(const QString& name, const QString& value, bool isSession) {
    const CookieScope scope = cookieScope();
    CefCookie cookie;
    CefString(&cookie.name) = toCefString(name);
    CefString(&cookie.value) = value.toStdString();
    CefString(&cookie.domain) = toCefString(scope.domain);
    CefString(&cookie.path) = "/";
    cookie.httponly = isSession ? 1 : 0;
    // A secure cookie is never sent over plain http, so the flag follows the cookie URL.
    cookie.secure = isSession && scope.secure ? 1 : 0;
    cookie.has_expires = 1;
    return cookie;
}

void DkCefCtrl::setServiceCookie(const QString& name, const QString& value, bool isSession) {
    const CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    if (!manager) {
        DkAllCommon::writeLog(QStringLiteral("cookie %1 not set: no cookie store").arg(name));
        return;
    }
    manager->SetCookie(toCefString(cookieTargetUrl()), serviceCookie(name, value, isSession), nullptr);
}

} // namespace DkCef

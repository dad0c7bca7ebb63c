#include "dkcefctrl.h"

#include "dkcefapp.h"
#include "dkcefdirectory.h"
#include "dkcefstring.h"
#include "dkcefzebcloud.h"
#include "dkclientdescription.h"
#include "dkclientidentity.h"
#include "dkfolders.h"
#include "dklog.h"
#include "dksettings.h"

#include "cef_app.h"
#include "cef_runtime_loader.h"

#include <QUrl>

#include <cstdio>
#include <stdexcept>
#include <strings.h>

namespace DkCef {

namespace {

const char userAgentTemplate[] = "Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                 "Chrome/47.0.2526.111 Safari/537.36 %1";

// The runtime library is opened from the browser's folder by full path; an empty
// answer leaves the choice to the normal library search.
std::string runtimeLibraryHook(const std::string& libraryName)
{
    if (strcasecmp(libraryName.c_str(), DkCefDirectory::LibraryName) != 0)
        return std::string();
    return DkCefDirectory::libraryPath(DkCefDirectory::find()).toStdString();
}

QString cacheFolder()
{
    try {
        return DkAllCommon::getCefCacheFolder();
    } catch (const std::runtime_error& e) {
        DkAllCommon::writeLog(QStringLiteral("cef cache folder unavailable: ") + QString::fromLocal8Bit(e.what()));
        return QString();
    }
}

} // namespace

DkCefCtrl::DkCefCtrl()
{
    cefwrapper::setLoadHook(runtimeLibraryHook);
}

DkCefCtrl::~DkCefCtrl()
{
    shutdown();
}

DkCefCtrl* DkCefCtrl::instance()
{
    static DkCefCtrl ctrl;
    return &ctrl;
}

QString DkCefCtrl::productToken()
{
    return QStringLiteral("Loft/%1 (%2)")
        .arg(QString::fromLatin1(DkAllCommon::getClientVersion()), QString::fromLatin1(DkAllCommon::getChannelId()));
}

QString DkCefCtrl::userAgent()
{
    return QString::fromLatin1(userAgentTemplate).arg(productToken());
}

int DkCefCtrl::init()
{
    if (m_initialized)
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
        const QString error = QString::fromStdString(cefwrapper::loadError());
        DkAllCommon::writeLog(QStringLiteral("CefInitialize failed: ") + error);
        std::fprintf(stderr, "DkCef: the browser runtime did not start %s\n", error.toLocal8Bit().constData());
        return -1;
    }
    m_initialized = true;
    setServiceCookie(QStringLiteral("zebua"), DkAllCommon::getClientDescriptionBase64(), false);
    return -1;
}

void DkCefCtrl::shutdown()
{
    if (!m_initialized)
        return;
    CefShutdown();
    m_initialized = false;
}

std::shared_ptr<ICefZEBCloud> DkCefCtrl::createBrowser()
{
    return std::make_shared<DkCefZEBCloud>();
}

void DkCefCtrl::setSessionCookie(const QString& sid)
{
    setServiceCookie(QStringLiteral("zeb_sid"), sid, true);
}

QString DkCefCtrl::cookieTargetUrl()
{
    QUrl url(DkAllCommon::serviceCookieUrl());
    const QString host = url.host();
    if (host.startsWith(u'.'))
        url.setHost(host.mid(1));
    url.setPath(QStringLiteral("/"));
    return url.toString();
}

CefCookie DkCefCtrl::serviceCookie(const QString& name, const QString& value, bool isSession)
{
    CefCookie cookie;
    CefString(&cookie.name) = toCefString(name);
    CefString(&cookie.value) = value.toStdString();
    // The runtime takes the sub-domain scope from the domain field, not from the URL.
    const QUrl url(DkAllCommon::serviceCookieUrl());
    if (url.host().startsWith(u'.'))
        CefString(&cookie.domain) = toCefString(url.host());
    CefString(&cookie.path) = "/";
    cookie.httponly = isSession ? 1 : 0;
    // A secure cookie is never sent over plain http, so the flag follows the cookie URL.
    cookie.secure = isSession && url.scheme() == QLatin1String("https") ? 1 : 0;
    cookie.has_expires = 1;
    return cookie;
}

void DkCefCtrl::setServiceCookie(const QString& name, const QString& value, bool isSession)
{
    const CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    if (!manager) {
        DkAllCommon::writeLog(QStringLiteral("cookie %1 not set: no cookie store").arg(name));
        return;
    }
    manager->SetCookie(toCefString(cookieTargetUrl()), serviceCookie(name, value, isSession), nullptr);
}

} // namespace DkCef

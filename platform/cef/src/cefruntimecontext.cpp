#include "cefruntimecontext.h"

#include "cefbrowserimpl.h"
#include "cefcommandlineimpl.h"
#include "cefcookiemanagerimpl.h"
#include "ceflistvalueimpl.h"
#include "cefqtstring.h"
#include "cefruntimepage.h"
#include "ceftaskthreads.h"
#include "cefv8contextimpl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <unistd.h>
#include <vector>

using cefqt::qstr;

namespace {

// Schemes must be known before the engine starts.
class SchemeRegistrar final : public CefSchemeRegistrar {
public:
    bool AddCustomScheme(const CefString& scheme_name, bool is_standard, bool is_local,
                         bool is_display_isolated) override {
        const QByteArray name = qstr(scheme_name).toLower().toLatin1();
        if (name.isEmpty() || QWebEngineUrlScheme::schemeByName(name).name() == name)
            return false;
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(is_standard ? QWebEngineUrlScheme::Syntax::HostAndPort
                                     : QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::Flags flags;
        if (is_local)
            flags |= QWebEngineUrlScheme::LocalScheme;
        if (is_display_isolated)
            flags |= QWebEngineUrlScheme::ViewSourceAllowed;
        scheme.setFlags(flags);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }
    IMPLEMENT_REFCOUNTING(SchemeRegistrar);
};

QString switchName(const QString& word) {
    const int eq = word.indexOf(QLatin1Char('='));
    return eq < 0 ? word : word.left(eq);
}

QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// The engine's start-up report ("qt.webenginecontext") is the engine's own log.
void quietEngineCategories(QLoggingCategory* category) {
    if (g_previousFilter)
        g_previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

// Browser widgets are native children (their handle must name them). On X11, windows
// holding such a child show the engine's output and their own widgets correctly only
// when widget windows flush through the GPU path, which Qt decides once, at the first
// widget window: so this must happen before the application shows any window.
void preferGpuWidgetFlush() {
    if (qEnvironmentVariableIsSet("QT_WIDGETS_RHI"))
        return;
    const QString platform = QGuiApplication::instance() ? QGuiApplication::platformName()
                                                         : qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform == QLatin1String("xcb") || (platform.isEmpty() && qEnvironmentVariableIsSet("DISPLAY")))
        qputenv("QT_WIDGETS_RHI", "1");
}

} // namespace

CefRuntimeContext& CefRuntimeContext::instance() {
    static CefRuntimeContext context;
    return context;
}

QStringList CefRuntimeContext::commandLine(const CefMainArgs& args) {
    QStringList words;
    if (args.argc > 0 && args.argv) {
        for (int i = 0; i < args.argc; ++i)
            words.append(QString::fromLocal8Bit(args.argv[i] ? args.argv[i] : ""));
        return words;
    }
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& word : file.readAll().split('\0')) {
            if (!word.isEmpty())
                words.append(QString::fromLocal8Bit(word));
        }
    }
    return words;
}

QString CefRuntimeContext::mergeChromiumFlags(const QString& existing, const QStringList& wanted) {
    QStringList words = existing.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& w : words)
        names.append(switchName(w));
    for (const QString& w : wanted) {
        if (!names.contains(switchName(w))) {
            words.append(w);
            names.append(switchName(w));
        }
    }
    return words.join(QLatin1Char(' '));
}

int CefRuntimeContext::executeProcess(const CefMainArgs& args, CefRefPtr<CefApp>) {
    preferGpuWidgetFlush();
    const QStringList words = commandLine(args);
    const bool subprocess = std::any_of(
        words.begin(), words.end(), [](const QString& w) { return w.startsWith(QLatin1String("--type=")); });
    if (!subprocess)
        return -1;
    // Started by the engine as one of its helper processes (CefSettings::browser_subprocess_path
    // named this program): run the engine's own helper entry point, as its stock helper does.
    using ProcessMain = int (*)(int, const char**);
    auto processMain =
        reinterpret_cast<ProcessMain>(dlsym(RTLD_DEFAULT, "_ZN15QtWebEngineCore11processMainEiPPKc"));
    if (!processMain) {
        std::fprintf(stderr,
                     "cef: the engine has no helper entry point; %s cannot run as its helper process\n",
                     qPrintable(words.value(0)));
        return 1;
    }
    // The engine rewrites argv (process titles): it gets copies that live to the end.
    static std::vector<QByteArray> storage;
    static std::vector<char*> argv;
    for (const QString& w : words)
        storage.push_back(w.toLocal8Bit());
    for (QByteArray& w : storage)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv.data());
    return processMain(argc, const_cast<const char**>(argv.data()));
}

void CefRuntimeContext::applyEnvironment(const CefSettings& settings, const QStringList& extraSwitches) {
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        // The engine cannot start its sandbox as root; everywhere else it stays on.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    preferGpuWidgetFlush();
    QStringList wanted = {
        QStringLiteral("--disable-background-networking"),
        QStringLiteral("--disable-component-update"),
        QStringLiteral("--no-first-run"),
        QStringLiteral("--no-default-browser-check"),
        QStringLiteral("--disable-sync"),
    };
    if (settings.log_severity == LOGSEVERITY_DISABLE) {
        g_previousFilter = QLoggingCategory::installFilter(quietEngineCategories);
        wanted.append(QStringLiteral("--disable-logging"));
        wanted.append(QStringLiteral("--log-level=3"));
    }
    const QString locale = qstr(settings.locale);
    if (!locale.isEmpty())
        wanted.append(QStringLiteral("--lang=") + locale);
    wanted.append(extraSwitches);
    const QString subprocess = qstr(settings.browser_subprocess_path);
    if (!subprocess.isEmpty())
        qputenv("QTWEBENGINEPROCESS_PATH", QFile::encodeName(subprocess));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            mergeChromiumFlags(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"), wanted).toUtf8());
}

void CefRuntimeContext::buildProfile(const CefSettings& settings) {
    const QString cachePath = qstr(settings.cache_path);
    if (cachePath.isEmpty()) {
        m_profile = new QWebEngineProfile(qApp); // in memory only
    } else {
        QDir().mkpath(cachePath);
        m_profile = new QWebEngineProfile(QStringLiteral("zebcef"), qApp);
        m_profile->setPersistentStoragePath(cachePath);
        m_profile->setCachePath(QDir(cachePath).filePath(QStringLiteral("Cache")));
        m_profile->setPersistentCookiesPolicy(settings.persist_session_cookies
                                                  ? QWebEngineProfile::ForcePersistentCookies
                                                  : QWebEngineProfile::AllowPersistentCookies);
    }
    const QString userAgent = qstr(settings.user_agent);
    if (!userAgent.isEmpty())
        m_profile->setHttpUserAgent(userAgent);
    QString languages = qstr(settings.accept_language_list);
    if (languages.isEmpty())
        languages = qstr(settings.locale);
    if (!languages.isEmpty())
        m_profile->setHttpAcceptLanguage(languages);
    m_profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, m_profile,
                     [](QWebEngineDownloadRequest* download) {
                         auto* page = qobject_cast<CefRuntimePage*>(download->page());
                         CefBrowserImpl* browser = page ? page->browser() : nullptr;
                         if (!browser || !browser->downloads().onRequested(download))
                             download->cancel();
                     });
}

bool CefRuntimeContext::initialize(const CefMainArgs& args, const CefSettings& settings,
                                   CefRefPtr<CefApp> application) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "cef: CefInitialize needs a QApplication and its thread\n");
        return false;
    }
    if (m_started)
        return false;
    m_app = application;

    CefRefPtr<CefCommandLineImpl> commandLine = new CefCommandLineImpl(this->commandLine(args));
    CefRefPtr<CefCommandLineImpl> engineSwitches = new CefCommandLineImpl(QStringList{QString()});
    if (m_app) {
        m_app->OnBeforeCommandLineProcessing(CefString(), engineSwitches.get());
        CefRefPtr<SchemeRegistrar> registrar = new SchemeRegistrar;
        m_app->OnRegisterCustomSchemes(registrar.get());
    }
    applyEnvironment(settings, engineSwitches->switchWords());
    buildProfile(settings);
    m_started = true;

    CefRefPtr<CefBrowserProcessHandler> browserHandler = m_app ? m_app->GetBrowserProcessHandler() : nullptr;
    m_renderHandler = m_app ? m_app->GetRenderProcessHandler() : nullptr;
    CefRefPtr<CefListValue> extraInfo = new CefListValueImpl;
    if (browserHandler)
        browserHandler->OnRenderProcessThreadCreated(extraInfo);
    if (m_renderHandler) {
        m_renderHandler->OnRenderThreadCreated(extraInfo);
        m_renderHandler->OnWebKitInitialized();
    }
    if (browserHandler)
        browserHandler->OnContextInitialized();
    return true;
}

void CefRuntimeContext::shutdown() {
    if (!m_started)
        return;
    std::map<int, CefRefPtr<CefBrowserImpl>> browsers = m_browsers;
    for (auto& entry : browsers)
        entry.second->destroy();
    m_browsers.clear();
    m_cookies = nullptr;
    m_networkSideStarted = false;
    // Every page must be gone before its profile: pages whose deletion is still pending
    // (deleteLater, pop-ups never adopted) would otherwise reach a destroyed profile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CefRuntimePage::deleteAll();
    qDeleteAll(m_profile->findChildren<QWebEnginePage*>(QString(), Qt::FindDirectChildrenOnly));
    delete m_profile;
    m_profile = nullptr;
    m_renderHandler = nullptr;
    m_app = nullptr;
    CefTaskThreads::instance().stopAll();
    m_started = false;
}

CefRefPtr<CefCookieManager> CefRuntimeContext::cookieManager() {
    if (!m_started)
        return nullptr;
    if (!m_cookies)
        m_cookies = new CefCookieManagerImpl(m_profile->cookieStore(), [this] { startNetworkSide(); });
    return m_cookies;
}

// The engine reports its cookie store's changes only once its network side runs, which a
// first page starts. A cookie set without waiting for the report needs no page: it is
// stored and sent all the same. For a call that waits on the reports before any browser
// exists, a blank page without a widget starts the network side (its load costs the GUI
// thread and a renderer process, which the start-up path has no use for).
void CefRuntimeContext::startNetworkSide() {
    if (!m_started || m_networkSideStarted)
        return;
    m_networkSideStarted = true;
    auto* page = new QWebEnginePage(m_profile, m_profile);
    page->setUrl(QUrl(QStringLiteral("about:blank")));
    QObject::connect(page, &QWebEnginePage::loadFinished, page, &QObject::deleteLater);
}

CefRefPtr<CefBrowserImpl> CefRuntimeContext::createBrowser(const CefWindowInfo& windowInfo,
                                                           CefRefPtr<CefClient> client, const QString& url,
                                                           const CefBrowserSettings& settings,
                                                           CefRuntimePage* page, bool isPopup,
                                                           CefWindowHandle opener, bool withPageSide) {
    if (!m_started || !client) {
        delete page;
        return nullptr;
    }
    if (!page)
        page = new CefRuntimePage(m_profile, nullptr);
    CefRefPtr<CefBrowserImpl> browser = new CefBrowserImpl(m_nextBrowserId, client, isPopup, opener);
    if (!browser->attach(page, windowInfo, settings)) {
        delete page;
        return nullptr;
    }
    ++m_nextBrowserId;
    m_browsers[browser->GetIdentifier()] = browser;
    m_networkSideStarted = true;
    if (CefRefPtr<CefLifeSpanHandler> h = client->GetLifeSpanHandler())
        h->OnAfterCreated(browser.get());
    if (m_renderHandler && withPageSide && !browser->isClosed()) {
        m_renderHandler->OnBrowserCreated(browser.get());
        CefRefPtr<CefV8Context> context = new CefV8ContextImpl(browser.get(), browser->GetMainFrame());
        browser->setScriptContext(context);
        m_renderHandler->OnContextCreated(browser.get(), browser->GetMainFrame(), context);
    }
    if (!url.isEmpty() && !browser->isClosed())
        browser->loadUrl(url);
    return browser;
}

CefRefPtr<CefBrowserImpl> CefRuntimeContext::browser(int identifier) const {
    auto it = m_browsers.find(identifier);
    return it == m_browsers.end() ? nullptr : it->second;
}

void CefRuntimeContext::browserClosed(int identifier) {
    m_browsers.erase(identifier);
}

#include "dkapploader.h"

#include "dkactivationtokens.h"
#include "dkcefloader.h"
#include "dkclientidentity.h"
#include "dkcommandline.h"
#include "dkcoreloader.h"
#include "dkcrashhandler.h"
#include "dkdatafoldercheck.h"
#include "dkdesktopshutdown.h"
#include "dkdocumentlink.h"
#include "dkdocumentopener.h"
#include "dkenginestartfailure.h"
#include "dkfolders.h"
#include "dklog.h"
#include "dkmapexposefilter.h"
#include "dknamedlock.h"
#include "dknetworkproxy.h"
#include "dknetworksetup.h"
#include "dksettings.h"
#include "dksettingsfailure.h"
#include "dkusermanager.h"
#include "dkwindowmanager.h"
#include "icef.h"
#include "idkcoreserver.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QPalette>
#include <QScreen>
#include <QThreadPool>
#include <QTranslator>
#include <cstdio>
#include <malloc.h>
#include <memory>

// The embedded collections are registered while the library loads and released when
// it unloads; start-up registers them once more. (Q_INIT_RESOURCE must not be used
// inside a namespace.)
static void initEmbeddedResources() {
    Q_INIT_RESOURCE(dk_image_res);
    Q_INIT_RESOURCE(dk_account_res);
    Q_INIT_RESOURCE(dk_translation_res);
}

static void cleanupEmbeddedResources() {
    Q_CLEANUP_RESOURCE(dk_translation_res);
    Q_CLEANUP_RESOURCE(dk_account_res);
    Q_CLEANUP_RESOURCE(dk_image_res);
}

namespace {

struct EmbeddedResources {
    EmbeddedResources() { initEmbeddedResources(); }
    ~EmbeddedResources() { cleanupEmbeddedResources(); }
};
const EmbeddedResources s_embeddedResources;

// On Linux the logical DPI is known only once the application object has a screen.
void printScreenDpi() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        std::printf("=============nDpi:%d\n", qRound(screen->logicalDotsPerInchX()));
    std::fflush(stdout);
}

void installTranslator(QApplication& app) {
    auto* translator = new QTranslator; // lives as long as the process
    if (!translator->load(QStringLiteral(":/dk_translation_res/translation/qt_zh_CN.qm")))
        qDebug() << "qt_zh_CN.qm not loaded";
    app.installTranslator(translator);
}

// Before the application object. On X11 every widget window flushes through the GPU path
// (the browser runtime asks for it), where each flush presents the whole window and copies
// the whole backing store:
// - only widgets asked to be native are (Qt would otherwise make every sibling of a native
//   widget native too, and each native window is painted and presented on its own);
// - blocks of a window's size stay in the heap between flushes instead of being mapped,
//   faulted in and unmapped each time.
void prepareWidgetWindows() {
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

// Nothing in this client looks different in an inactive window; with the same colours in
// both groups Qt does not repaint every widget of a window whenever it gains or loses the
// activation.
void keepColoursWhenInactive() {
    QPalette palette = QApplication::palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        palette.setBrush(QPalette::Inactive, r, palette.brush(QPalette::Active, r));
    }
    QApplication::setPalette(palette);
}

void printArguments() {
    qDebug().noquote() << "***arguments***begin***";
    qDebug().noquote() << QCoreApplication::arguments().join(QLatin1Char('\n'));
    qDebug().noquote() << "***arguments***end***";
}

// The document a link among the arguments names; empty, with a log line and a message on
// standard error, when the link is not one the client opens.
QString documentToOpen() {
    const QString link = DkDocumentLink::linkArgument(QCoreApplication::arguments());
    if (link.isEmpty())
        return QString();
    QString why;
    const QString fileId = DkDocumentLink::fileIdOf(link, DkAllCommon::driveOrigin(), &why);
    if (fileId.isEmpty()) {
        DkAllCommon::writeLogAndDebug(QStringLiteral("document link: refused (%1)").arg(why));
        std::fprintf(stderr, "zebdocs: not a document link the client opens: %s\n", qPrintable(why));
    }
    return fileId;
}

// "DkMainProcess": one main process per user session. The kernel releases the lock when
// the holder ends, however it ends; the object lives until the process does.
enum class MainProcessLock { Taken, HeldByAnother, Unavailable };

MainProcessLock takeMainProcessLock() {
    static DkNamedLock* lock = new DkNamedLock(QStringLiteral("DkMainProcess"));
    if (lock->tryLock())
        return MainProcessLock::Taken;
    return lock->filePath().isEmpty() ? MainProcessLock::Unavailable : MainProcessLock::HeldByAnother;
}

// DkCore's answerer of proxies' requests for credentials serves the engine and this library's
// network access managers too, so that the user is asked once per proxy. Null takes it back.
void shareProxyLogins(IDkProxyAuthenticator* authenticator) {
    DkNetworkProxy::setAuthenticator(authenticator);
    if (DkCef::ICef* cef = DkCefLoader::instance().cef())
        cef->setProxyAuthenticator(authenticator);
}

} // namespace

extern "C" DKAPP_EXPORT DkApp::IDkAppServer* GetDkAppServer() {
    static DkAppLoader loader;
    return &loader;
}

int DkAppLoader::init(int argc, char** argv) {
    m_inited = true;

    // The browser engine shares its OpenGL contexts with the application's; Qt requires
    // the attribute before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    prepareWidgetWindows();
    // Before the application object: Qt's X11 platform takes the startup id away.
    DkActivationTokens::capture();
    int appArgc = argc;
    auto app = std::make_unique<QApplication>(appArgc, argv);
    // Docks and task bars group the windows with the menu entry (zebdocs.desktop) and its icon;
    // the icon the package installs in the icon theme is the windows' own too (_NET_WM_ICON).
    // Without it (a build tree) the theme would give a generic one: the windows keep none.
    QGuiApplication::setDesktopFileName(QStringLiteral("zebdocs"));
    if (QIcon::hasThemeIcon(QStringLiteral("zebdocs")))
        QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zebdocs")));
    printScreenDpi();
    keepColoursWhenInactive();
    DkMapExposeFilter::installOnX11();

    initEmbeddedResources();
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
    installTranslator(*app);
    // Text codecs: every text of this client is UTF-8, Qt's only 8-bit encoding.
    DkCrashHandler::installStartupFilter();

    printArguments();
    // Before anything is stored: the command line's folder is a preference already.
    if (const QString problem = DkAllCommon::settingsProblem(); !problem.isEmpty())
        return DkSettingsFailure::report(DkAllCommon::settingsFilePath(), problem);
    if (const QString problem = DkNetworkSetup::applyTrust(); !problem.isEmpty())
        return DkSettingsFailure::report(DkAllCommon::settingsFilePath(), problem);
    DkCommandLine::parse(QCoreApplication::arguments());
    const QString openFile = documentToOpen();

    qDebug() << "start webview init";
    const int result = DkCefLoader::instance().init();
    if (result >= 0) {
        qDebug() << "start webview uninit";
        DkCefLoader::instance().uninit();
        qDebug() << "finish webview uninit";
        return 0;
    }
    if (const QString engineError = DkCefLoader::instance().startError(); !engineError.isEmpty()) {
        DkCefLoader::instance().uninit();
        return DkEngineStartFailure::report(engineError);
    }

    DkCrashHandler::installCrashFilter();
    if (!becomeMainProcess(openFile))
        return 0;
    DkAllCommon::writeLogAndDebug(QStringLiteral("main inited"));
    // SIGTERM, SIGINT, SIGHUP and the session's end quit the loop like the last window's close.
    DkDesktopShutdown desktopShutdown;
    desktopShutdown.install();
    if (!openFile.isEmpty())
        DkDocumentOpener::instance().open(openFile);
    startServices();
    DkDataFolderCheck::tellIfUnwritable();
    const int loopResult = QApplication::exec();
    DkAllCommon::writeLogAndDebug(QStringLiteral("main loop ended: %1").arg(loopResult));
    desktopShutdown.loopEnded();
    shutDown();
    desktopShutdown.finish();
    return loopResult;
}

bool DkAppLoader::becomeMainProcess(const QString& openFile) {
    switch (takeMainProcessLock()) {
    case MainProcessLock::Taken:
        return true;
    case MainProcessLock::Unavailable:
        // No folder only this user can write: better a second client than none.
        DkAllCommon::writeLogAndDebug(QStringLiteral("no private runtime folder: DkMainProcess not held"));
        return true;
    case MainProcessLock::HeldByAnother:
        break;
    }
    DkWindowManager::instance().activateRunningInstance(openFile);
    DkCefLoader::instance().uninit();
    qDebug() << "main application already run";
    return false;
}

void DkAppLoader::startServices() {
    DkCore::DkCoreLoader::instance().init();
    if (DkCore::IDkCoreServer* core = DkCore::DkCoreLoader::instance().getDkCoreServer())
        shareProxyLogins(core->proxyAuthenticator());
    DkWindowManager::instance().start();
    DkUserManager::instance().init();
}

// Windows first (their browsers close with them), then the session, then the browser
// runtime with no page left, and DkCore last.
void DkAppLoader::shutDown() {
    DkWindowManager::instance().uninit();
    DkAllCommon::writeLogAndDebug(QStringLiteral("shutdown: windows closed"));
    DkUserManager::instance().uninit();
    DkAllCommon::writeLogAndDebug(QStringLiteral("shutdown: session ended"));
    DkCefLoader::instance().uninit();
    DkAllCommon::writeLogAndDebug(QStringLiteral("shutdown: browser runtime stopped"));
    shareProxyLogins(nullptr);
    // A sign-in step of a login window may still be inside a DkCore call on the pool.
    QThreadPool::globalInstance()->waitForDone();
    DkCore::DkCoreLoader::instance().uninit();

    DkAllCommon::writeLogAndDebug(QStringLiteral("shutdown: core service stopped"));
}

void DkAppLoader::uninit() {
    if (!m_inited)
        std::fputs("you have to call init()!\n", stdout);
    m_inited = false;
}

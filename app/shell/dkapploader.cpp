#include "dkapploader.h"

#include "dkcefloader.h"
#include "dkclientidentity.h"
#include "dkcommandline.h"
#include "dkcrashhandler.h"
#include "dkenginestartfailure.h"
#include "dkfolders.h"
#include "dklog.h"

#include <QApplication>
#include <QDebug>
#include <QScreen>
#include <QTranslator>

#include <cstdio>
#include <memory>

// The embedded collections are registered while the library loads and released when
// it unloads; start-up registers them once more. (Q_INIT_RESOURCE must not be used
// inside a namespace.)
static void initEmbeddedResources()
{
    Q_INIT_RESOURCE(dk_image_res);
    Q_INIT_RESOURCE(dk_account_res);
    Q_INIT_RESOURCE(dk_translation_res);
}

static void cleanupEmbeddedResources()
{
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
void printScreenDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        std::printf("=============nDpi:%d\n", qRound(screen->logicalDotsPerInchX()));
    std::fflush(stdout);
}

void installTranslator(QApplication& app)
{
    auto* translator = new QTranslator; // lives as long as the process
    if (!translator->load(QStringLiteral(":/dk_translation_res/translation/qt_zh_CN.qm")))
        qDebug() << "qt_zh_CN.qm not loaded";
    app.installTranslator(translator);
}

void printArguments()
{
    qDebug().noquote() << "***arguments***begin***";
    qDebug().noquote() << QCoreApplication::arguments().join(QLatin1Char('\n'));
    qDebug().noquote() << "***arguments***end***";
}

} // namespace

extern "C" DKAPP_EXPORT DkApp::IDkAppServer* GetDkAppServer()
{
    static DkAppLoader loader;
    return &loader;
}

int DkAppLoader::init(int argc, char** argv)
{
    m_inited = true;

    // The browser engine shares its OpenGL contexts with the application's; Qt requires
    // the attribute before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int appArgc = argc;
    auto app = std::make_unique<QApplication>(appArgc, argv);
    printScreenDpi();

    initEmbeddedResources();
    DkAllCommon::initRcc(QString::fromLatin1(DkAllCommon::getClientVersion()));
    installTranslator(*app);
    // Text codecs: every text of this client is UTF-8, Qt's only 8-bit encoding.
    DkCrashHandler::installStartupFilter();

    printArguments();
    DkCommandLine::parse(QCoreApplication::arguments());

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

    qDebug() << "main inited";
    DkAllCommon::writeLog(QStringLiteral("main inited"));
    // The window manager and the session that would show the first window are not
    // part of this build yet: stop the runtime again and end.
    qDebug() << "no window manager in this build";
    DkCefLoader::instance().uninit();
    return 0;
}

void DkAppLoader::uninit()
{
    if (!m_inited)
        std::fputs("you have to call init()!\n", stdout);
    m_inited = false;
}

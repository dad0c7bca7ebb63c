// A second start on Wayland: no client may raise another's window, so the second start
// hands its launcher's activation token to the running client, which asks the compositor
// with it. Runs the real client under a headless sway (xdg-activation, focus given on
// activation); sway runs as an unprivileged user when the test runs as root, as it
// refuses root. Focus is read from sway's own tree; tokens come from sway itself.
#include "zebe2eclient.h"
#include "zebe2efixture.h"
#include "zebe2eflows.h"
#include "zebe2esession.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr uid_t kUnprivileged = 65534;

// Another application's window, shown until the process is killed (--window).
int runWindow(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QRasterWindow window;
    window.setTitle(QStringLiteral("another application"));
    window.resize(600, 400);
    window.show();
    return app.exec();
}

qint64 focusedPid(const QJsonObject& node) {
    if (node.value(QLatin1String("focused")).toBool())
        return node.value(QLatin1String("pid")).toInteger(-1);
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
            const qint64 pid = focusedPid(child.toObject());
            if (pid != -1)
                return pid;
        }
    }
    return -1;
}

bool hasView(const QJsonObject& node, qint64 pid) {
    if (node.value(QLatin1String("pid")).toInteger(-1) == pid)
        return true;
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
            if (hasView(child.toObject(), pid))
                return true;
        }
    }
    return false;
}

// A headless sway in a folder of its own.
class Sway {
public:
    ~Sway() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool start(QString* why) {
        if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty()) {
            *why = QStringLiteral("sway is not installed (scripts/setup installs it)");
            return false;
        }
        // The unprivileged compositor must reach its folder: the parent is open to all.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        const QString config = m_dir.filePath(QStringLiteral("sway.conf"));
        QFile file(config);
        if (!QDir().mkpath(runtime) || !file.open(QIODevice::WriteOnly) ||
            file.write("focus_on_window_activation focus\n") < 0) {
            *why = QStringLiteral("cannot prepare sway's folder");
            return false;
        }
        file.close();
        QFile::setPermissions(config,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QStringList command{QStringLiteral("sway"), QStringLiteral("-d"), QStringLiteral("-c"), config};
        if (::geteuid() == 0) {
            if (::chown(QFile::encodeName(runtime).constData(), kUnprivileged, kUnprivileged) != 0) {
                *why = QStringLiteral("cannot hand sway's folder over");
                return false;
            }
            // It ends with this test, even when the test is killed.
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kUnprivileged),
                                  QStringLiteral("--regid=%1").arg(kUnprivileged),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--pdeathsig=TERM")} +
                      command;
        } else {
            m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), runtime);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("sway.log")));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(command.takeFirst(), command);
        const bool up = QTest::qWaitFor(
            [&] {
                const QStringList names =
                    QDir(runtime).entryList({QStringLiteral("wayland-*")}, QDir::System);
                const QStringList ipc = QDir(runtime).entryList({QStringLiteral("sway-ipc.*")}, QDir::System);
                for (const QString& name : names) {
                    if (!name.endsWith(QLatin1String(".lock")))
                        m_display = runtime + QLatin1Char('/') + name;
                }
                if (!ipc.isEmpty())
                    m_ipc = runtime + QLatin1Char('/') + ipc.first();
                return !m_display.isEmpty() && !m_ipc.isEmpty();
            },
            30000);
        if (!up)
            *why = QStringLiteral("sway did not start: ") + log();
        return up;
    }

    QString display() const { return m_display; }
    QString log() const {
        QFile file(m_dir.filePath(QStringLiteral("sway.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QJsonObject tree() const {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("-s"), m_ipc, QStringLiteral("-r"),
                                                  QStringLiteral("-t"), QStringLiteral("get_tree")});
        swaymsg.waitForFinished(10000);
        return QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object();
    }
    qint64 focusedPid() const { return ::focusedPid(tree()); }
    bool hasView(qint64 pid) const { return ::hasView(tree(), pid); }

    /** A token as a launcher gets one from the compositor; empty on failure. */
    QString token() const {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_display);
        tool.setProcessEnvironment(env);
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zeb_wl_token"),
                   {QStringLiteral("zebdocs")});
        tool.waitForFinished(20000);
        return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_display;
    QString m_ipc;
};

} // namespace

class TestE2eWayland : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondStartHandsTheTokenOver();

private:
    std::unique_ptr<ZebE2eClient> client(const QString& token = QString());

    std::unique_ptr<Sway> m_sway;
    std::unique_ptr<ZebE2eFixture> m_fixture;
};

void TestE2eWayland::init() {
    m_sway = std::make_unique<Sway>();
    QString why;
    QVERIFY2(m_sway->start(&why), qPrintable(why));
    m_fixture = std::make_unique<ZebE2eFixture>();
    QVERIFY2(m_fixture->start(), qPrintable(m_fixture->error()));
}

void TestE2eWayland::cleanup() {
    if (QTest::currentTestFailed())
        qWarning().noquote() << "sway's log (end):" << m_sway->log().right(4000);
    m_fixture.reset();
    m_sway.reset();
}

std::unique_ptr<ZebE2eClient> TestE2eWayland::client(const QString& token) {
    auto c = m_fixture->client();
    c->setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    c->setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), m_sway->display());
    if (!token.isEmpty())
        c->setEnvironment(QStringLiteral("XDG_ACTIVATION_TOKEN"), token);
    return c;
}

void TestE2eWayland::secondStartHandsTheTokenOver() {
    auto first = client();
    QVERIFY(first->start());
    QTRY_VERIFY_WITH_TIMEOUT(m_sway->hasView(first->pid()), ZebE2eFixture::kTimeoutMs);
    // Its login page loaded, so the engine that shares its GUI thread has settled.
    ZebCdpPage page;
    QString why;
    QVERIFY2(ZebE2eFlows::openPage(ZebCdpEndpoint(first->debugPort()), QStringLiteral("/v1/qrcodelogin"),
                                   page, ZebE2eFixture::kTimeoutMs, &why),
             qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(m_sway->focusedPid(), first->pid(), 30000);

    // Another application's window takes the focus.
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_sway->display());
    other.setProcessEnvironment(env);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window")});
    QVERIFY(other.waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(m_sway->focusedPid(), other.processId(), 30000);

    const QString handedOver =
        QStringLiteral("activation: activating the window with the token a second start "
                       "handed over");
    // Without a token the second start can only say why; a token the compositor never gave
    // is taken and used, and the compositor refuses it.
    {
        auto second = client();
        QVERIFY(second->start());
        QVERIFY(second->waitForExit(ZebE2eFixture::kTimeoutMs));
        QCOMPARE(second->exitCode(), 0);
        const QString out = second->output();
        QVERIFY2(out.contains(QStringLiteral("main application already run")), qPrintable(out));
        QVERIFY2(
            out.contains(QStringLiteral("on Wayland a client cannot bring another client's window forward, "
                                        "and the launcher gave no activation token")),
            qPrintable(out));
        QVERIFY(!first->log().contains(handedOver));
    }
    {
        auto second = client(QStringLiteral("not-from-this-compositor"));
        QVERIFY(second->start());
        QVERIFY(second->waitForExit(ZebE2eFixture::kTimeoutMs));
        QCOMPARE(second->exitCode(), 0);
        const QString out = second->output();
        QVERIFY2(out.contains(QStringLiteral("the running client took the launcher's token: ok wayland")),
                 qPrintable(out));
        QVERIFY2(first->waitForLog(handedOver, ZebE2eFixture::kTimeoutMs), qPrintable(first->log()));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_sway->log().contains(QStringLiteral("Rejecting activate request: unknown token")), 30000);
        QCOMPARE(m_sway->focusedPid(), other.processId());
    }

    // A launcher's real token, with a document link (xdg-open's way): the running client's
    // window gets the focus, and the document waits for the sign-in.
    const QString token = m_sway->token();
    QVERIFY2(!token.isEmpty(), "sway gave no activation token");
    auto second = client(token);
    QVERIFY(second->start({QStringLiteral("zebdocs://open?file=7")}));
    QVERIFY(second->waitForExit(ZebE2eFixture::kTimeoutMs));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(!second->crashed());
    QVERIFY2(
        second->output().contains(QStringLiteral("the running client took the launcher's token: ok wayland")),
        qPrintable(second->output()));
    QVERIFY(!m_sway->hasView(second->pid()));
    QTRY_COMPARE_WITH_TIMEOUT(m_sway->focusedPid(), first->pid(), 30000);
    QVERIFY2(first->waitForLog(QStringLiteral("document link: document 7 opens after the sign-in"),
                               ZebE2eFixture::kTimeoutMs),
             qPrintable(first->log()));
    QVERIFY(first->isRunning());

    other.kill();
    other.waitForFinished(10000);
    first->sendSignal(SIGTERM);
    first->waitForExit(ZebE2eFixture::kTimeoutMs);
}

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv);
    const int inner = ZebE2eSession::runInPrivateSession(argc, argv);
    if (inner >= 0)
        return inner;
    QCoreApplication app(argc, argv);
    TestE2eWayland test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_wayland.moc"

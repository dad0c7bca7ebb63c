#include "zebe2eclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>
#include <csignal>
#include <unistd.h>

ZebE2eClient::ZebE2eClient(const QString& home, const QString& origin)
    : m_home(home)
    , m_origin(origin) {
    makeHome(m_home);
    QFile ini(m_home + QStringLiteral("/zebdocs.ini"));
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ini.write(QStringLiteral("[service]\ndrive=%1\naccount=%1\npayment=%1\nwebHome=%1\ncookieUrl=%1/\n"
                                 "probeUrl=%1/robots.txt\n")
                      .arg(m_origin)
                      .toUtf8());
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

void ZebE2eClient::makeHome(const QString& home) {
    for (const char* sub : {"data", "config", "cache", "runtime"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

ZebE2eClient::~ZebE2eClient() {
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(20000);
    }
}

quint16 ZebE2eClient::freePort() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

QProcessEnvironment ZebE2eClient::homeEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"));
    // A launcher's tokens are given only where a test means to.
    env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    return env;
}

bool ZebE2eClient::start(const QStringList& arguments) {
    m_debugPort = freePort();
    QProcessEnvironment env = homeEnvironment(m_home);
    env.insert(QStringLiteral("ZEBDOCS_CONFIG"), m_home + QStringLiteral("/zebdocs.ini"));
    if (m_remoteDebugging)
        env.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                   QStringLiteral("127.0.0.1:%1").arg(m_debugPort));
    env.insert(m_environment);

    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(m_home);
    if (m_ownProcessGroup)
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    else
        m_process.setChildProcessModifier({});
    m_process.start(m_program.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/zebdocs")
                                        : m_program,
                    arguments);
    return m_process.waitForStarted(20000);
}

bool ZebE2eClient::waitForExit(int timeoutMs) {
    if (!isRunning())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    while (isRunning() && !deadline.hasExpired()) {
        m_process.waitForFinished(100);
        output(); // keep the pipe drained
        QCoreApplication::processEvents();
    }
    return !isRunning();
}

void ZebE2eClient::sendSignalToGroup(int signal) {
    if (isRunning() && m_ownProcessGroup)
        ::kill(-pid_t(pid()), signal);
}

void ZebE2eClient::sendSignal(int signal) {
    if (isRunning())
        ::kill(pid_t(pid()), signal);
}

QString ZebE2eClient::output() {
    m_output += m_process.readAll();
    return QString::fromUtf8(m_output);
}

QString ZebE2eClient::log() const {
    QString text;
    QDirIterator it(m_home + QStringLiteral("/data/ZEBDocs"), {QStringLiteral("*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

bool ZebE2eClient::waitForLog(const QString& text, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (log().contains(text))
            return true;
        output();
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return false;
}

QStringList ZebE2eClient::logLinesEndingWith(const QStringList& wanted) const {
    QStringList found;
    for (const QString& line : log().split(QLatin1Char('\n'))) {
        for (const QString& text : wanted)
            if (line.endsWith(QLatin1Char(' ') + text))
                found << text;
    }
    return found;
}

QString ZebE2eClient::preferencesFile() const {
    return m_home + QStringLiteral("/data/ZEBDocs/pref/preference.json");
}

QJsonObject ZebE2eClient::storedTabs() const {
    QFile file(preferencesFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = QJsonDocument::fromJson(file.readAll())
                                .object()
                                .value(QLatin1String("sessionTabs"))
                                .toString()
                                .toUtf8();
    return QJsonDocument::fromJson(text).object();
}

QStringList ZebE2eClient::storedTabTitles() const {
    QStringList titles;
    for (const QJsonValue& tab : storedTabs().value(QLatin1String("tabs")).toArray())
        titles << QFileInfo(tab.toObject().value(QLatin1String("title")).toString()).completeBaseName();
    return titles;
}

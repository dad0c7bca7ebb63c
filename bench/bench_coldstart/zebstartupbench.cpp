#include "zebstartupbench.h"

#include "zebbench.h"
#include "zebe2ex11.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zebstartup {

namespace {

bool copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool BeaconService::start(const QString& folder, const QStringList& pages) {
    const QString www = folder + QStringLiteral("/www");
    if (!copyTree(QCoreApplication::applicationDirPath() + QStringLiteral("/service-www"), www))
        return false;
    QFile script(www + QStringLiteral("/static/zebbench.js"));
    if (!script.open(QIODevice::WriteOnly) ||
        script.write("addEventListener('load', function () {\n"
                     "  navigator.sendBeacon('/bench-loaded' + location.pathname, '');\n"
                     "});\n") <= 0)
        return false;
    script.close();
    const QByteArray tag = "<script src=\"/static/zebbench.js\"></script>";
    for (const QString& page : pages) {
        QFile file(www + QLatin1Char('/') + page);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray html = file.readAll();
        file.close();
        const int end = html.lastIndexOf("</body>");
        if (end < 0)
            return false;
        html.insert(end, tag);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html) != html.size())
            return false;
    }
    if (!m_service.start(folder + QStringLiteral("/service"), www)) {
        std::fprintf(stderr, "%s\n", qPrintable(m_service.error()));
        return false;
    }
    return true;
}

void BeaconService::clear() {
    m_service.takeLines();
    m_seen.clear();
}

QStringList BeaconService::linesSince(const QDateTime& launchedAt) const {
    return withOffsets(m_seen, launchedAt);
}

QStringList withOffsets(const QStringList& lines, const QDateTime& launchedAt) {
    QStringList out;
    for (const QString& line : lines) {
        const QTime at = QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz"));
        out << (at.isValid() ? QStringLiteral("+%1 ").arg(launchedAt.time().msecsTo(at)) : QString()) + line;
    }
    return out;
}

bool BeaconService::waitForBeacon(const QStringList& paths, const QDateTime& launchedAt, int timeoutMs,
                                  double* ms, QString* path) {
    // "HH:mm:ss.zzz POST /bench-loaded/<path> 404 …", the service's clock being ours.
    static const QRegularExpression beacon(
        QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) POST /bench-loaded(\\S*) "));
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (const QString& line : m_service.takeLines()) {
            m_seen << line;
            const QRegularExpressionMatch match = beacon.match(line);
            if (!match.hasMatch() || !paths.contains(match.captured(2)))
                continue;
            const QTime at = QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss.zzz"));
            const qint64 elapsed = launchedAt.time().msecsTo(at);
            if (elapsed < 0)
                continue; // an earlier run's page
            *ms = double(elapsed);
            *path = match.captured(2);
            return true;
        }
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20); // the service's output arrives through the event loop
    }
}

WindowWatch::WindowWatch() {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
}

void WindowWatch::watch(qint64 pid, const QElapsedTimer& launched) {
    m_pid = pid;
    m_launched = launched;
    m_shownMs = -1;
    m_timer.start();
}

bool WindowWatch::start(ZebE2eClient& client) {
    QElapsedTimer launched;
    launched.start();
    if (!client.start())
        return false;
    watch(client.pid(), launched);
    return true;
}

void WindowWatch::look() {
    for (quint32 window : ZebE2eX11::windowsOfProcess(m_pid)) {
        if (ZebE2eX11::mapState(window) == 2) { // viewable
            m_shownMs = double(m_launched.elapsed());
            m_timer.stop();
            return;
        }
    }
}

double WindowWatch::waitForShown(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (m_shownMs < 0 && !deadline.hasExpired())
        QTest::qWait(5);
    m_timer.stop();
    return m_shownMs;
}

Run::Run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    launched.start();
    launchedAt = QDateTime::currentDateTime();
    m_process.start(program, args);
    m_started = m_process.waitForStarted(20000);
}

Run::~Run() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
}

QString Run::output() {
    return QString::fromUtf8(m_process.readAll());
}

bool traceRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--trace") == 0) {
            qputenv("QT_MESSAGE_PATTERN", "%{time HH:mm:ss.zzz} %{message}");
            return true;
        }
    }
    return false;
}

int runsRequested(int argc, char** argv, int fallback) {
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        const int runs = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (ok)
            return qMax(1, runs);
    }
    return fallback;
}

void printTrace(const char* label, int run, const QDateTime& launchedAt, const QStringList& serviceLines,
                const QString& output) {
    std::printf("---- %s run %d: service (ms from launch)\n", label, run);
    for (const QString& line : serviceLines)
        std::printf("  %s\n", qPrintable(line));
    std::printf("---- %s run %d: output (ms from launch)\n", label, run);
    for (const QString& line : withOffsets(output.split(QLatin1Char('\n'), Qt::SkipEmptyParts), launchedAt))
        std::printf("  %s\n", qPrintable(line));
    std::fflush(stdout);
}

void adoptOrphans() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

namespace {

// The engine's helpers among this process's children: {pid, zombie}. Direct children that
// QProcess started are never among them (their name is the program's).
std::vector<std::pair<pid_t, bool>> leftoverHelpers() {
    std::vector<std::pair<pid_t, bool>> found;
    const QString me = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, the last ')' ends it.
        const QString text = QString::fromLocal8Bit(stat.readAll());
        const int open = text.indexOf(QLatin1Char('('));
        const int close = text.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QString name = text.mid(open + 1, close - open - 1);
        const QStringList rest = text.mid(close + 2).split(QLatin1Char(' '));
        if (rest.size() < 2 || rest.at(1) != me || !name.startsWith(QLatin1String("QtWebEngine")))
            continue;
        found.emplace_back(pid, rest.at(0) == QLatin1String("Z"));
    }
    return found;
}

} // namespace

int waitForLeftovers(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    int seen = 0;
    for (;;) {
        bool alive = false;
        const auto helpers = leftoverHelpers();
        seen = std::max(seen, int(helpers.size()));
        for (const auto& [pid, zombie] : helpers) {
            if (zombie)
                ::waitpid(pid, nullptr, WNOHANG);
            else
                alive = true;
        }
        if (!alive || deadline.hasExpired())
            return seen;
        QTest::qWait(10);
    }
}

void settleAfterRun(bool trace) {
    const int left = waitForLeftovers(10000);
    if (trace)
        std::printf("---- %d helper processes outlived the run\n", left);
}

double median(std::vector<double> values) {
    return zebbench::percentile(std::move(values), 0.5);
}

void printRuns(const char* label, const std::vector<double>& values) {
    std::printf("%s:", label);
    for (double v : values)
        std::printf(" %.0f", v);
    std::printf(" ms, median %.0f ms\n", median(values));
    std::fflush(stdout);
}

} // namespace zebstartup

#include "zebstartupbench.h"

#include "zebbench.h"
#include "zebe2ex11.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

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

// Posts the beacon at the load event, and paints a bar of a colour of its own along the
// page's top edge and another along its bottom edge as soon as the page's body is there:
// when the top bar is on the screen, so is the page's first content; the two bars together
// tell where the page lies in its window.
const char kBenchScript[] = R"JS((function () {
  function bar(edge, colour) {
    var b = document.createElement('div');
    b.style.position = 'fixed';
    b.style.left = '0';
    b.style.right = '0';
    b.style[edge] = '0';
    b.style.height = '4px';
    b.style.background = colour;
    b.style.zIndex = '2147483647';
    b.style.pointerEvents = 'none';
    document.body.appendChild(b);
  }
  bar('top', 'rgb(19, 247, 169)');
  bar('bottom', 'rgb(247, 19, 169)');
  addEventListener('load', function () {
    navigator.sendBeacon('/bench-loaded' + location.pathname, '');
  });
})();
)JS";

} // namespace

bool BeaconService::start(const QString& folder, const QStringList& pages) {
    const QString www = folder + QStringLiteral("/www");
    if (!copyTree(QCoreApplication::applicationDirPath() + QStringLiteral("/service-www"), www))
        return false;
    QFile script(www + QStringLiteral("/static/zebbench.js"));
    if (!script.open(QIODevice::WriteOnly) || script.write(kBenchScript) <= 0)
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

namespace {

// What the screen shows, read from the root window (the picture a user sees, with or
// without a compositor).
class Screen {
public:
    Screen()
        : m_c(xcb_connect(nullptr, nullptr)) {
        if (ok())
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~Screen() { xcb_disconnect(m_c); }
    bool ok() const { return m_c && !xcb_connection_has_error(m_c); }

    /** The pixels of a rectangle of the screen, row by row; empty when it cannot be read. */
    std::vector<QRgb> grab(const QRect& rect) const {
        std::vector<QRgb> pixels;
        if (!ok() || rect.isEmpty())
            return pixels;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr);
        if (!image)
            return pixels;
        const int count = rect.width() * rect.height();
        if (xcb_get_image_data_length(image) >= count * 4) { // 32 bits a pixel at depths 24 and 32
            const uint8_t* data = xcb_get_image_data(image);
            pixels.reserve(size_t(count));
            for (int i = 0; i < count; ++i)
                pixels.push_back(qRgb(data[4 * i + 2], data[4 * i + 1], data[4 * i]));
        }
        std::free(image);
        return pixels;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

const Screen& screen() {
    static const Screen shared;
    return shared;
}

bool isColour(QRgb pixel, QRgb colour) {
    return std::abs(qRed(pixel) - qRed(colour)) <= 3 && std::abs(qGreen(pixel) - qGreen(colour)) <= 3 &&
           std::abs(qBlue(pixel) - qBlue(colour)) <= 3;
}

// The first and last index of the colour in pixels, or {-1, -1}.
std::pair<int, int> extent(const std::vector<QRgb>& pixels, QRgb colour) {
    int first = -1, last = -1;
    for (int i = 0; i < int(pixels.size()); ++i) {
        if (isColour(pixels[size_t(i)], colour)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

// The screen's area of a window (clipped to the screen's origin).
QRect onScreen(quint32 window) {
    return ZebE2eX11::geometry(window).intersected(QRect(0, 0, 32767, 32767));
}

} // namespace

WindowWatch::WindowWatch() {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
}

void WindowWatch::watch(qint64 pid, const QElapsedTimer& launched) {
    m_pid = pid;
    m_launched = launched;
    m_shownMs = -1;
    m_contentMs = -1;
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
        if (ZebE2eX11::mapState(window) != 2) // not viewable
            continue;
        if (m_shownMs < 0)
            m_shownMs = double(m_launched.elapsed());
        // A column down the middle of the window crosses the page's top bar wherever the page lies.
        const QRect area = onScreen(window);
        const QRect column(area.center().x(), area.y(), 1, area.height());
        if (extent(screen().grab(column), kTopBar).first >= 0) {
            m_contentMs = double(m_launched.elapsed());
            m_timer.stop();
            return;
        }
    }
}

double WindowWatch::waitForShown(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (m_shownMs < 0 && !deadline.hasExpired())
        QTest::qWait(5);
    return m_shownMs;
}

double WindowWatch::waitForContent(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (m_contentMs < 0 && !deadline.hasExpired())
        QTest::qWait(5);
    m_timer.stop();
    return m_contentMs;
}

bool WindowWatch::pageGeometry(QSize* windowSize, QRect* view) const {
    for (quint32 window : ZebE2eX11::windowsOfProcess(m_pid)) {
        if (ZebE2eX11::mapState(window) != 2)
            continue;
        const QRect area = onScreen(window);
        const std::vector<QRgb> column = screen().grab(QRect(area.center().x(), area.y(), 1, area.height()));
        const int top = extent(column, kTopBar).first;
        const int bottom = extent(column, kBottomBar).second;
        if (top < 0 || bottom < top)
            continue;
        const auto [left, right] =
            extent(screen().grab(QRect(area.x(), area.y() + top, area.width(), 1)), kTopBar);
        if (left < 0)
            continue;
        *windowSize = area.size();
        *view = QRect(QPoint(left, top), QPoint(right, bottom));
        return true;
    }
    return false;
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

Memory processMemory(qint64 pid) {
    Memory m;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        const qint64 kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
        if (line.startsWith("Rss:"))
            m.rssKiB = kib;
        else if (line.startsWith("Pss:"))
            m.pssKiB = kib;
        else if (line.startsWith("Pss_Anon:") || line.startsWith("Pss_Shmem:"))
            m.privateKiB += kib;
    }
    m.ownPssKiB = m.pssKiB;
    return m;
}

Memory treeMemory(qint64 root) {
    QMap<qint64, qint64> parents;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        bool ok = false;
        const qint64 pid = it.next().section(u'/', -1).toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold spaces, so read after the last ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields.at(1).toLongLong());
    }
    QList<qint64> tree{root};
    for (int i = 0; i < tree.size(); ++i) {
        for (auto p = parents.cbegin(); p != parents.cend(); ++p) {
            if (p.value() == tree.at(i))
                tree.append(p.key());
        }
    }
    Memory total;
    for (qint64 pid : tree) {
        const Memory m = processMemory(pid);
        total.rssKiB += m.rssKiB;
        total.pssKiB += m.pssKiB;
        total.privateKiB += m.privateKiB;
    }
    total.ownPssKiB = processMemory(root).pssKiB;
    return total;
}

Memory settledMemory(qint64 pid) {
    QTest::qWait(3000);
    return treeMemory(pid);
}

void printMemory(const char* what, const std::vector<Memory>& client, const std::vector<Memory>& baseline) {
    const auto medianOf = [](const std::vector<Memory>& samples, qint64 Memory::*field) {
        std::vector<double> values;
        for (const Memory& m : samples)
            values.push_back((m.*field) / 1024.0);
        return median(values);
    };
    std::printf("memory %s (MiB, medians: client / baseline = ratio):\n", what);
    const std::pair<const char*, qint64 Memory::*> figures[] = {{"RSS         ", &Memory::rssKiB},
                                                                {"PSS         ", &Memory::pssKiB},
                                                                {"private memory", &Memory::privateKiB},
                                                                {"own process ", &Memory::ownPssKiB}};
    for (const auto& [label, field] : figures) {
        const double ours = medianOf(client, field), base = medianOf(baseline, field);
        std::printf("  %s %7.1f / %7.1f = %.3f\n", label, ours, base, base > 0 ? ours / base : 0.0);
    }
    std::fflush(stdout);
}

void closeClient(ZebE2eClient& client) {
    QString why;
    if (!ZebE2eX11::closeWindowsOf(client.pid(), 30000, &why))
        std::fprintf(stderr, "bench: %s\n", qPrintable(why));
    if (!client.waitForExit(30000)) {
        std::fprintf(stderr, "bench: the client did not end after its windows were closed\n");
        client.sendSignal(SIGKILL);
        client.waitForExit(30000);
    }
}

QString sessionFor(ZebE2eService& service, const QString& account, const QString& password) {
    const QJsonObject code = service.post(QStringLiteral("/api/v1/web/account-login"),
                                          {{"account", account}, {"password", password}});
    const QString randCode = code.value("data").toObject().value("randCode").toString();
    const QJsonObject session =
        service.post(QStringLiteral("/api/v1/session/randcode"), {{"randCode", randCode}});
    return session.value("data").toObject().value("sessionId").toString();
}

QStringList bareArguments(const QString& url, const QSize& windowSize, const QRect& view) {
    return {url,
            QStringLiteral("--window"),
            QString::number(windowSize.width()),
            QString::number(windowSize.height()),
            QStringLiteral("--view"),
            QString::number(view.x()),
            QString::number(view.y()),
            QString::number(view.width()),
            QString::number(view.height())};
}

void printFigures(const std::vector<double>& clientLoad, const std::vector<double>& baselineLoad,
                  const std::vector<double>& clientShown, const std::vector<double>& baselineShown,
                  const std::vector<double>& clientContent, const std::vector<double>& baselineContent) {
    printRuns("client   load end         ", clientLoad);
    printRuns("baseline load end         ", baselineLoad);
    printRuns("client   window shown     ", clientShown);
    printRuns("baseline window shown     ", baselineShown);
    printRuns("client   content on screen", clientContent);
    printRuns("baseline content on screen", baselineContent);
    std::printf("load-end ratio %.3f\n", median(clientLoad) / median(baselineLoad));
    zebbench::printRatio(median(clientContent) / median(baselineContent));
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

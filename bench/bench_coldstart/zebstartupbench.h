#pragma once

#include "zebe2eclient.h"
#include "zebe2eservice.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

/**
 * What the two start-up benchmarks share: the reference service serving its own pages
 * with one script added to the pages that are timed (a file of the service's own, as its
 * pages allow no inline script and no other origin): when the page's load event fires it
 * posts to "/bench-loaded/<page path>" of the service, whose request log line carries the
 * time. Client and baseline load the very same pages, so the beacon costs both the same.
 */
namespace zebstartup {

class BeaconService {
public:
    /** Copies the built pages into folder/www, adds the beacon to pages, starts the service. */
    bool start(const QString& folder, const QStringList& pages);
    QString origin() const { return m_service.origin(); }
    ZebE2eService& service() { return m_service; }

    /** Forgets the beacons received so far. */
    void clear();
    /** The service's lines read since the last clear(), each as "+<ms from launchedAt> <line>". */
    QStringList linesSince(const QDateTime& launchedAt) const;
    /**
     * Waits for a beacon of a page whose path is one of paths, sent after launchedAt; the
     * milliseconds from launchedAt to its arrival and the page's path. False after timeoutMs.
     */
    bool waitForBeacon(const QStringList& paths, const QDateTime& launchedAt, int timeoutMs, double* ms,
                       QString* path);

private:
    ZebE2eService m_service;
    QStringList m_seen;
};

/** The colours of the bars the bench script paints along the page's top and bottom edges. */
constexpr QRgb kTopBar = qRgb(19, 247, 169);
constexpr QRgb kBottomBar = qRgb(247, 19, 169);

/**
 * What a person sees of a program's start, from its launch, with a look every 5 ms (while
 * the event loop runs): when a top-level window of the process that the window manager
 * manages became viewable, and when the page's own content came on the screen (the bench
 * script's top bar read off the screen inside one of those windows). Both are told apart
 * from the load end, which a program may reach before or after either.
 */
class WindowWatch {
public:
    WindowWatch();
    /** Starts looking for pid's window and page; times count from launched. */
    void watch(qint64 pid, const QElapsedTimer& launched);
    /** Starts client and looks for its window from its launch; false when it did not start. */
    bool start(ZebE2eClient& client);
    /** Waits (at most timeoutMs) for the window; the milliseconds from launch, -1 without one. */
    double waitForShown(int timeoutMs);
    /** Waits (at most timeoutMs) for the page's content on screen; ms from launch, -1 without. */
    double waitForContent(int timeoutMs);
    /**
     * Where the page lies now: the size of the window it is in and the page's rectangle in
     * that window, read off the screen from the two bars. False when they are not both seen.
     */
    bool pageGeometry(QSize* windowSize, QRect* view) const;

private:
    void look();

    QTimer m_timer;
    qint64 m_pid = 0;
    QElapsedTimer m_launched;
    double m_shownMs = -1;
    double m_contentMs = -1;
};

/** A program started in its own home and stopped (SIGTERM, then SIGKILL) when the object goes. */
class Run {
public:
    Run(const QString& program, const QStringList& args, const QProcessEnvironment& env);
    ~Run();
    bool started() const { return m_started; }
    qint64 pid() const { return m_process.processId(); }
    QElapsedTimer launched;
    QDateTime launchedAt;
    QString output();

private:
    QProcess m_process;
    bool m_started = false;
};

/**
 * "--trace" among the arguments: the client's own messages then carry the time since its
 * start (QT_MESSAGE_PATTERN, read by Qt in the client) and each run's trace is printed.
 */
bool traceRequested(int argc, char** argv);
/** The first argument that is a number (the count of measured runs), else fallback. */
int runsRequested(int argc, char** argv, int fallback);
/** One run's trace on stdout: the service's lines (ms from launch) and the program's output. */
void printTrace(const char* label, int run, const QDateTime& launchedAt, const QStringList& serviceLines,
                const QString& output);
/** Each line that starts with a clock time "HH:mm:ss.zzz" gets "+<ms from launchedAt> " in front. */
QStringList withOffsets(const QStringList& lines, const QDateTime& launchedAt);

/**
 * Makes this process the reaper of the orphans of its runs: the engine's helper processes
 * of a killed or ended program live on for a moment, and are re-parented here.
 */
void adoptOrphans();
/**
 * Waits (at most timeoutMs) until the engine's helper processes that a finished run left
 * behind are gone, and reaps them: the next run does not share the machine with them.
 * The number of helpers that were still there.
 */
int waitForLeftovers(int timeoutMs);
/** Between two runs: waits up to 10 s for the helpers of the run that ended, and with trace
 *  says how many outlived it. */
void settleAfterRun(bool trace);

/** Memory of a process or a process tree, in KiB. */
struct Memory {
    qint64 rssKiB = 0;
    qint64 pssKiB = 0;
    qint64 privateKiB = 0; // Pss_Anon + Pss_Shmem: what is not a mapped file
    qint64 ownPssKiB = 0;  // of a tree: its first process alone, without the engine's
};
/** One process's memory (zeros when it is gone). */
Memory processMemory(qint64 pid);
/** The memory of pid and every process below it. */
Memory treeMemory(qint64 root);

/** The memory of pid's tree once it has had kSettleMs to settle (the event loop runs). */
Memory settledMemory(qint64 pid);
/** Medians of the programs' memory (RSS, PSS, the private memory, the program's own PSS) and their ratios. */
void printMemory(const char* what, const std::vector<Memory>& client, const std::vector<Memory>& baseline);

/** Ends a client as its user would: its windows closed; killed when that does not end it. */
void closeClient(ZebE2eClient& client);

/** A session id of the account, signed in through the service's page API (as the login page does). */
QString sessionFor(ZebE2eService& service, const QString& account, const QString& password);

/** The bare program's arguments: url in a window of windowSize with its page at view. */
QStringList bareArguments(const QString& url, const QSize& windowSize, const QRect& view);

/**
 * The figures of a start-up benchmark: each program's load ends, windows shown and contents
 * on screen (ms from launch, -1: never), the load-end ratio, and last the content-on-screen
 * ratio (the client's median over the baseline's), which is what a person waits for.
 */
void printFigures(const std::vector<double>& clientLoad, const std::vector<double>& baselineLoad,
                  const std::vector<double>& clientShown, const std::vector<double>& baselineShown,
                  const std::vector<double>& clientContent, const std::vector<double>& baselineContent);

/** Median of values (0 when empty). */
double median(std::vector<double> values);
/** "label: a b c … ms, median m" on one line. */
void printRuns(const char* label, const std::vector<double>& values);

} // namespace zebstartup

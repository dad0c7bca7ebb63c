#pragma once

#include "zebe2eclient.h"
#include "zebe2eservice.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcessEnvironment>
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

/**
 * When a program's first window came on screen: from its start, a look every 5 ms (while
 * the event loop runs) for a top-level window of the process that the window manager
 * manages and that is viewable. Told apart from the load end, which a client may reach
 * before it shows its window.
 */
class WindowWatch {
public:
    WindowWatch();
    /** Starts looking for pid's window; times count from launched. */
    void watch(qint64 pid, const QElapsedTimer& launched);
    /** Starts client and looks for its window from its launch; false when it did not start. */
    bool start(ZebE2eClient& client);
    /** Waits (at most timeoutMs) for the window; the milliseconds from launch, -1 without one. */
    double waitForShown(int timeoutMs);

private:
    void look();

    QTimer m_timer;
    qint64 m_pid = 0;
    QElapsedTimer m_launched;
    double m_shownMs = -1;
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

/** Median of values (0 when empty). */
double median(std::vector<double> values);
/** "label: a b c … ms, median m" on one line. */
void printRuns(const char* label, const std::vector<double>& values);

} // namespace zebstartup

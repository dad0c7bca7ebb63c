#pragma once

#include "zebe2eservice.h"
#include "zebtesthttpserver.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

/**
 * What the two start-up benchmarks share: the reference service serving its own pages
 * with one line added to the pages that are timed, a beacon that posts the page's
 * address to a loopback listener of the benchmark when the page's load event fires.
 * Client and baseline load the very same pages, so the beacon costs both the same.
 */
namespace zebstartup {

class BeaconService {
public:
    /** Copies the built pages into folder/www, adds the beacon to pages, starts the service. */
    bool start(const QString& folder, const QStringList& pages);
    QString origin() const { return m_service.origin(); }
    ZebE2eService& service() { return m_service; }

    /** Forgets the beacons received so far. */
    void clear() { m_beacons.clear(); }
    /**
     * Waits for a beacon of a page whose path is one of paths; the milliseconds from
     * launched to its arrival and the page's address. False after timeoutMs.
     */
    bool waitForBeacon(const QStringList& paths, const QElapsedTimer& launched, int timeoutMs, double* ms,
                       QString* href);

private:
    struct Beacon {
        qint64 atNs;
        QString href;
    };
    ZebE2eService m_service;
    ZebTestHttpServer m_listener;
    QElapsedTimer m_clock;
    std::vector<Beacon> m_beacons;
};

/** A program started in its own home and stopped (SIGTERM, then SIGKILL) when the object goes. */
class Run {
public:
    Run(const QString& program, const QStringList& args, const QProcessEnvironment& env);
    ~Run();
    bool started() const { return m_started; }
    QElapsedTimer launched;
    QString output();

private:
    QProcess m_process;
    bool m_started = false;
};

/** Median of values (0 when empty). */
double median(std::vector<double> values);
/** "label: a b c … ms, median m" on one line. */
void printRuns(const char* label, const std::vector<double>& values);

} // namespace zebstartup

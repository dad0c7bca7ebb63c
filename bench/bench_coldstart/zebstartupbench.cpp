#include "zebstartupbench.h"

#include "zebbench.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <cstdio>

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
    m_clock.start();
    m_listener.route("/loaded", ZebTestHttpServer::reply(QByteArray(), "text/plain", 204));
    QObject::connect(&m_listener, &ZebTestHttpServer::requestReceived, &m_listener,
                     [this](const ZebTestHttpServer::Request& request) {
                         if (request.path == "/loaded")
                             m_beacons.push_back({m_clock.nsecsElapsed(), QString::fromUtf8(request.body)});
                     });
    if (!m_listener.start())
        return false;
    const QString www = folder + QStringLiteral("/www");
    if (!copyTree(QCoreApplication::applicationDirPath() + QStringLiteral("/service-www"), www))
        return false;
    const QByteArray beacon =
        QStringLiteral("<script>addEventListener('load',function(){navigator.sendBeacon('%1',"
                       "location.href)});</script>")
            .arg(m_listener.url(QStringLiteral("/loaded")))
            .toUtf8();
    for (const QString& page : pages) {
        QFile file(www + QLatin1Char('/') + page);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray html = file.readAll();
        file.close();
        const int end = html.lastIndexOf("</body>");
        if (end < 0)
            return false;
        html.insert(end, beacon);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(html) != html.size())
            return false;
    }
    if (!m_service.start(folder + QStringLiteral("/service"), www)) {
        std::fprintf(stderr, "%s\n", qPrintable(m_service.error()));
        return false;
    }
    return true;
}

bool BeaconService::waitForBeacon(const QStringList& paths, const QElapsedTimer& launched, int timeoutMs,
                                  double* ms, QString* href) {
    const qint64 launchedNs = m_clock.nsecsElapsed() - launched.nsecsElapsed();
    const QDeadlineTimer deadline(timeoutMs);
    size_t seen = 0;
    for (;;) {
        for (; seen < m_beacons.size(); ++seen) {
            const Beacon& beacon = m_beacons[seen];
            if (beacon.atNs < launchedNs || !paths.contains(QUrl(beacon.href).path()))
                continue; // another page, or one of an earlier run
            *ms = double(beacon.atNs - launchedNs) / 1e6;
            *href = beacon.href;
            return true;
        }
        if (deadline.hasExpired())
            return false;
        zebbench::waitFor([&] { return deadline.hasExpired() || m_beacons.size() > seen; }, 2);
    }
}

Run::Run(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    launched.start();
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

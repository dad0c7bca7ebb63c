#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace DkCore {

/** Decisions of the transfers that depend on nothing but their inputs. */
class DkTransferRules final {
public:
    /** Consecutive transient failures after which the page hears "failed" (the transfer keeps trying). */
    static constexpr int kReportAfterFailures = 3;
    /** While a transfer waits for a service that did not answer, how often the service is asked whether it is
     * back. */
    static constexpr int kServiceProbeMs = 1000;

    /** The hidden partial file of a download of fileId, one per file and target folder. */
    static QString partialFileName(const QString& fileId);

    /** Wait before the next attempt after failures consecutive transient failures (1 s doubling, at most 30
     * s). */
    static int retryDelayMs(int failures);

    /** True when an answer with this HTTP status (0: none came) may succeed when tried again. */
    static bool isTransientStatus(int status);

    /**
     * Reads a "Content-Range: bytes START-END/SIZE" value; false for anything else
     * (several ranges, "*" sizes, END before START or past SIZE).
     */
    static bool parseContentRange(const QByteArray& value, qint64& start, qint64& end, qint64& size);

    /**
     * The JSON text of a transfer's state: fields with "state", "errCode" and "errMsg", and for
     * "failed" whether the transfer keeps trying ("retrying") and, while it does, when
     * ("retryAt", ms since the epoch; 0: after the next sign-in).
     */
    static QString stateText(QJsonObject fields, const QString& state, const QString& errCode,
                             const QString& errMsg, bool retrying, qint64 retryAt);

    /** The umask in the text of /proc/<pid>/status (its line "Umask:\t0022"); -1 when it has none. */
    static int umaskFromStatus(const QByteArray& status);
    /** The mode of a finished download: what a new file of the user gets (the partial file stays 0600). */
    static int finishedFileMode(int umask) { return 0666 & ~umask; }
};

} // namespace DkCore

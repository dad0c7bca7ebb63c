#pragma once

#include <QString>

/**
 * What start-up does when the browser engine did not start: without it no page, and so
 * no window of the client, can appear. A message box names the reason and the log file,
 * and start-up ends with exitCode instead of running an event loop that shows nothing.
 */
class DkEngineStartFailure final {
public:
    static constexpr int exitCode = 3;

    /** The text of the message box for a short reason and the log folder. */
    static QString message(const QString& reason, const QString& logFolder);

    /** Logs the failure, shows the message box until the user closes it; returns exitCode. */
    static int report(const QString& reason);
};

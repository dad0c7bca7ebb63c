#pragma once

#include <QString>

/**
 * What start-up does when the settings file cannot be used (common/dksettings): the
 * client would talk to other hosts than the file means. A message box names the file
 * and what is wrong, the log and standard error say the same, and start-up ends with
 * exitCode before anything stored (session, preferences, browser profile) is touched.
 */
class DkSettingsFailure final {
public:
    static constexpr int exitCode = 78; // the usual status of a configuration error

    /** The text of the message box: the file, then what is wrong, one line each. */
    static QString message(const QString& file, const QString& problem);

    /** Logs the problem, shows the message box until the user closes it; returns exitCode. */
    static int report(const QString& file, const QString& problem);
};

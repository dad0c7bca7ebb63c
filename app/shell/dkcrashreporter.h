#pragma once

#include <QString>
#include <QUrl>

/**
 * The reporter process that a fatal-signal handler starts:
 *
 *   zebdocs --crash-reporter <crash|crash-nodump|startup> <dump folder> <crashed pid>
 *
 * It sends the "client_breakdown" usage event for the crashed process, then (except in
 * crash-nodump) shows the crash dialog or the start-up dialog; accepting opens the dump
 * folder or the web home page with the desktop's handler.
 *
 * For tests: ZEB_CRASH_REPORTER_ANSWER=accept|reject answers the dialog as soon as it is
 * shown, and ZEB_CRASH_REPORTER_LOG=<file> makes the reporter append what it did to that
 * file and record URLs there instead of handing them to the desktop.
 */
class DkCrashReporter final
{
public:
    static bool isReporterCommandLine(int argc, char** argv);
    /** Runs the reporter; the result is the process's exit code. */
    static int run(int argc, char** argv);

    struct Dialog {
        QString title;
        QString text;
        QString acceptText;
        QString rejectText;
        QUrl target; // opened when the user accepts; empty: nothing to open
    };
    /** What the reporter shows for a mode, or a dialog without title for an unknown mode. */
    static Dialog dialogFor(const QString& mode, const QString& dumpFolder);
};

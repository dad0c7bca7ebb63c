#pragma once

#include <QString>
#include <QUrl>

/**
 * The reporter process that a fatal-signal handler starts:
 *
 *   zebdocs --crash-reporter <crash|crash-nodump|startup> <dump folder> <crashed pid>
 *
 * It writes a log line, sends the "client_breakdown" usage event for the crashed
 * process, which waits for it, and (in the crash modes) removes the oldest dumps beyond
 * DkCrashDumps::keptDumps; then (except in crash-nodump) it starts the dialog as a
 * process of its own (the same command line with "--dialog" at the end) and ends, so
 * that the crashed process can end while the user reads the dialog. The dialog is the
 * crash dialog or the start-up dialog; accepting opens the dump folder or the web home
 * page with the desktop's handler.
 */
class DkCrashReporter final {
public:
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

private:
    static int showDialog(int argc, char** argv, const Dialog& dialog);
};

#pragma once

#include <QFileInfoList>
#include <QString>

/**
 * Where crash dumps are kept, and how many: "<state folder>/ZEBDocs/deskloft", the state
 * folder being $XDG_STATE_HOME when it is an absolute path, else ~/.local/state. A dump
 * is data to keep until it is sent, not something for the RAM-backed runtime folder.
 *
 * The newest dump is "deskloft.dmp"; the crash handler renames the one before it to
 * "deskloft-<UTC yyyyMMdd-HHmmss>.dmp" (its time), and the reporter keeps the keptDumps
 * newest, removing the others.
 */
class DkCrashDumps final {
public:
    static constexpr int keptDumps = 3;

    /** The dump folder; empty when there is no home folder to put it in. Never created here. */
    static QString folder();
    /** The dumps in folder, newest first: regular files "deskloft.dmp" and "deskloft-*.dmp". */
    static QFileInfoList list(const QString& folder);
    /** Removes all but the keptDumps newest dumps of folder, when it is a private folder (this
     *  user's, not a link, closed to others); a link or other file in it is left alone. */
    static void removeOld(const QString& folder);
};

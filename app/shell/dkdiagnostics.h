#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

/**
 * The support bundle of
 *
 *   zebdocs --collect-diagnostics [FILE]
 *
 * a .tar.gz with, below "zebdocs-diagnostics/": the log files of the last seven days and
 * the system monitor's lines from them, a description of the system and of the client,
 * the preferences, and the list of crash dumps with their times and sizes (not the dumps).
 * Every text passes DkAllCommon::redactSecrets() on the way in; the cookie store, the
 * keyring, the cache and the dumps themselves are never read. Without FILE the bundle goes
 * to the home folder, named after the time; an existing FILE is never replaced.
 */
class DkDiagnostics final {
public:
    struct Entry {
        QString name; // below the archive's folder
        QByteArray content;
        QDateTime modified;
    };

    /** Runs the command: prints where the bundle is, or why there is none; the exit code. */
    static int run(int argc, char** argv);

    /** What goes into the bundle, at time now. */
    static QList<Entry> collect(const QDateTime& now);
    /** entries as a gzip-compressed ustar archive. */
    static QByteArray archive(const QList<Entry>& entries);
    /** The default file: the home folder, "zebdocs-diagnostics-<yyyyMMdd-HHmmss>.tar.gz". */
    static QString defaultPath(const QDateTime& now);
};

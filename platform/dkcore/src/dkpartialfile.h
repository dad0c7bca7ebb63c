#pragma once

#include <QFile>
#include <QString>

namespace DkCore {

/**
 * The hidden file a download writes into before it becomes the user's file. It is opened
 * without following a link planted under its name (the folder may be shared: the link is
 * removed), is private (0600) while it grows, and gets the mode of any new file of the user
 * once it is complete. Failures give the reason through error.
 */
class DkPartialFile final {
public:
    explicit DkPartialFile(QString path)
        : m_path(std::move(path)) {}

    const QString& path() const { return m_path; }
    qint64 size() const { return m_file.size(); }

    /** Opens it for reading and writing, made when missing. */
    bool open(QString& error);
    /** Where the next write goes. */
    bool seek(qint64 offset) { return m_file.seek(offset); }
    /** Empties it, for a download that starts over. */
    bool restart(QString& error);
    bool write(const QByteArray& bytes, QString& error);
    bool flush(QString& error);
    /** The mode a new file of the user gets (0666 minus the umask); false when it stays private. */
    bool giveUsersMode();
    /** The file stays (for a later run, or as the user's file once moved). */
    void close();
    /** Closes it and lets go of its name: what lies there now is not this download's. */
    void forget();
    /** Closes it and deletes it (or a link put in its place). */
    void remove();

private:
    QString m_path;
    QFile m_file;
};

} // namespace DkCore

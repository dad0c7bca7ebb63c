#pragma once

#include <QString>

/**
 * A lock known by name to every process of the user: an exclusive flock on the file
 * of that name in the user's private runtime folder. The kernel releases it when the
 * holder ends, also by a crash. Two DkNamedLock objects of one process exclude each
 * other as well, so the lock serialises threads and libraries too. The file exists only
 * while the lock is held: unlock() (and the destructor) removes it; a holder that dies
 * leaves its file, which the next holder takes over.
 */
class DkNamedLock final {
public:
    /** name must be a plain file name (no "/"); folder defaults to DkOs::privateRuntimeFolder(). */
    explicit DkNamedLock(const QString& name, const QString& folder = QString());
    ~DkNamedLock();
    DkNamedLock(const DkNamedLock&) = delete;
    DkNamedLock& operator=(const DkNamedLock&) = delete;

    /** Takes the lock without waiting; false when another holder has it or the file cannot be opened. */
    bool tryLock();
    /** Waits without a time limit; false only when the lock file cannot be opened. */
    bool lock();
    void unlock();
    bool isLocked() const { return m_locked; }
    QString filePath() const { return m_path; }

private:
    bool openFile();
    void closeFile();
    bool holdsNamedFile() const;
    bool acquire(int operation);

    QString m_path;
    int m_fd = -1;
    bool m_locked = false;
};

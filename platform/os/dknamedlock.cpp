#include "dknamedlock.h"

#include "dkprivatefolder.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

DkNamedLock::DkNamedLock(const QString& name, const QString& folder) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return;
    const QString base = folder.isEmpty() ? DkOs::privateRuntimeFolder() : folder;
    if (!base.isEmpty())
        m_path = base + QLatin1Char('/') + name;
}

DkNamedLock::~DkNamedLock() {
    unlock();
    closeFile();
}

bool DkNamedLock::openFile() {
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty())
        return false;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return m_fd >= 0;
}

void DkNamedLock::closeFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// The holder removes the file when it lets go, so a lock taken on an open file may
// belong to a name that is gone or has a new file by now: it counts only while the
// name still leads to the very file that is locked.
bool DkNamedLock::holdsNamedFile() const {
    struct stat locked {};
    struct stat named {};
    if (::fstat(m_fd, &locked) != 0 || ::lstat(QFile::encodeName(m_path).constData(), &named) != 0)
        return false;
    return locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

bool DkNamedLock::acquire(int operation) {
    if (m_locked)
        return true;
    for (;;) {
        if (!openFile())
            return false;
        int rc;
        do {
            rc = ::flock(m_fd, operation);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0)
            return false;
        if (holdsNamedFile()) {
            m_locked = true;
            return true;
        }
        // The previous holder removed the file after this one opened it: start again
        // with the file that the name leads to now.
        closeFile();
    }
}

bool DkNamedLock::tryLock() {
    return acquire(LOCK_EX | LOCK_NB);
}

bool DkNamedLock::lock() {
    return acquire(LOCK_EX);
}

void DkNamedLock::unlock() {
    if (!m_locked)
        return;
    // Removed while still held, so that nobody can lock the name's file in between;
    // a waiter that has this file open finds the name gone and opens a new one.
    ::unlink(QFile::encodeName(m_path).constData());
    ::flock(m_fd, LOCK_UN);
    m_locked = false;
    closeFile();
}

#include "dknamedlock.h"

#include "dkprivatefolder.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

DkNamedLock::DkNamedLock(const QString& name, const QString& folder)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return;
    const QString base = folder.isEmpty() ? DkOs::privateRuntimeFolder() : folder;
    if (!base.isEmpty())
        m_path = base + QLatin1Char('/') + name;
}

DkNamedLock::~DkNamedLock()
{
    unlock();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DkNamedLock::openFile()
{
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty())
        return false;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return m_fd >= 0;
}

bool DkNamedLock::acquire(int operation)
{
    if (m_locked)
        return true;
    if (!openFile())
        return false;
    int rc;
    do {
        rc = ::flock(m_fd, operation);
    } while (rc != 0 && errno == EINTR);
    m_locked = rc == 0;
    return m_locked;
}

bool DkNamedLock::tryLock()
{
    return acquire(LOCK_EX | LOCK_NB);
}

bool DkNamedLock::lock()
{
    return acquire(LOCK_EX);
}

void DkNamedLock::unlock()
{
    if (!m_locked)
        return;
    ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

/*
 * Wraps the partial file of a download around a descriptor opened with POSIX flags that QFile does
 * not offer, then leaves reading and writing to QFile. open() has to succeed before the other file
 * operations; m_path outlives close() and forget(), so the file can be opened or removed again.
 */
#include "dkpartialfile.h"

#include "dktransferrules.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DkCore {

namespace {

// Read, not set and restored: umask(2) changes it for every thread of the process at once.
int processUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    return DkTransferRules::umaskFromStatus(status.readAll());
}

} // namespace

bool DkPartialFile::open(QString& error) {
    const QByteArray path = QFile::encodeName(m_path);
    int fd = -1;
    // O_NOFOLLOW makes a link fail with ELOOP; the link is deleted and the second attempt creates
    // a real file. The mode 0600 applies only when the file is created here.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ELOOP)
            ::unlink(path.constData());
    }
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                       : QStringLiteral("the partial file is not a regular file");
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_file.close();
    m_file.setFileName(m_path);
    // With AutoCloseHandle QFile owns the descriptor from here on; only when this open fails must
    // it be closed by hand.
    if (!m_file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = m_file.errorString();
        return false;
    }
    return true;
}

bool DkPartialFile::restart(QString& error) {
    if (!m_file.resize(0) || !m_file.seek(0)) {
        error = m_file.errorString();
        return false;
    }
    return true;
}

bool DkPartialFile::write(const QByteArray& bytes, QString& error) {
    if (m_file.write(bytes) != bytes.size()) {
        error = m_file.errorString();
        return false;
    }
    return true;
}

bool DkPartialFile::flush(QString& error) {
    if (!m_file.flush()) {
        error = m_file.errorString();
        return false;
    }
    return true;
}

// Needs the file still open, as it works on the handle. A umask of 022 gives 0644; an unreadable
// umask leaves the file private.
bool DkPartialFile::giveUsersMode() {
    const int umask = processUmask();
    return umask >= 0 && ::fchmod(m_file.handle(), mode_t(DkTransferRules::finishedFileMode(umask))) == 0;
}

void DkPartialFile::close() {
    m_file.close();
}

void DkPartialFile::forget() {
    m_file.close();
    m_file.setFileName(QString());
}

void DkPartialFile::remove() {
    forget();
    const QFileInfo partial(m_path);
    // exists() follows links and is false for a dangling one, so links are asked for separately;
    // removing deletes the link, not its target.
    if (partial.exists() || partial.isSymLink())
        QFile::remove(m_path);
}

} // namespace DkCore

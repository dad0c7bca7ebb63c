#include "dkactivewindowsegment.h"

#include "dklog.h"
#include "dknamedlock.h"
#include "dkprivatefolder.h"

#include <QDataStream>
#include <QIODevice>
#include <cstring>

namespace {

constexpr int kSegmentSize = 4;

} // namespace

DkActiveWindowSegment::DkActiveWindowSegment(const QString& folder) {
    const QString base = folder.isEmpty() ? DkOs::privateRuntimeFolder() : folder;
    // Without a private folder there is no place only this user can name: no hand-over.
    if (!base.isEmpty()) {
        m_nativeKey = base + QStringLiteral("/activeWinId");
        m_lock = std::make_unique<DkNamedLock>(QStringLiteral("activeWinId.lock"), base);
    }
    freshMemory();
}

DkActiveWindowSegment::~DkActiveWindowSegment() {
    release();
}

QByteArray DkActiveWindowSegment::encode(qint32 handle) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << handle;
    return bytes;
}

bool DkActiveWindowSegment::decode(const QByteArray& bytes, qint32& handle) {
    if (bytes.size() < kSegmentSize)
        return false;
    QDataStream stream(bytes);
    stream >> handle;
    return stream.status() == QDataStream::Ok;
}

// With a native key, a QSharedMemory that has once detached fails every later attach
// ("unable to set key on lock"): each attempt gets an object of its own.
QSharedMemory& DkActiveWindowSegment::freshMemory() {
    m_memory = std::make_unique<QSharedMemory>();
    m_memory->setNativeKey(m_nativeKey);
    return *m_memory;
}

bool DkActiveWindowSegment::isAttached() const {
    return m_memory->isAttached();
}

bool DkActiveWindowSegment::publish(qint32 handle) {
    if (m_nativeKey.isEmpty())
        return false;
    // The segment of an earlier window of this process is written in place, so a second
    // start never finds it missing between two windows.
    if (!m_memory->isAttached() && !attachForWriting())
        return false;
    return write(encode(handle));
}

bool DkActiveWindowSegment::attachForWriting() {
    if (freshMemory().create(kSegmentSize, QSharedMemory::ReadWrite))
        return true;
    if (m_memory->error() != QSharedMemory::AlreadyExists) {
        DkAllCommon::writeLogAndDebug(QStringLiteral("activeWinId: cannot create the segment: ") +
                                      m_memory->errorString());
        return false;
    }
    // It exists: either a killed process left it (nobody attached) or a second start is
    // reading it. Attaching and detaching removes it in the first case.
    if (freshMemory().attach(QSharedMemory::ReadWrite)) {
        const bool tooSmall = m_memory->size() < kSegmentSize;
        m_memory->detach();
        if (freshMemory().create(kSegmentSize, QSharedMemory::ReadWrite)) {
            DkAllCommon::writeLogAndDebug(
                QStringLiteral("activeWinId: replaced a segment left behind by an ended process"));
            return true;
        }
        if (!tooSmall && freshMemory().attach(QSharedMemory::ReadWrite))
            return true;
    }
    DkAllCommon::writeLogAndDebug(QStringLiteral("activeWinId: segment in use, handle not published: ") +
                                  m_memory->errorString());
    freshMemory();
    return false;
}

bool DkActiveWindowSegment::write(const QByteArray& bytes) {
    if (!m_lock->lock()) {
        DkAllCommon::writeLogAndDebug(QStringLiteral("activeWinId: cannot lock the segment"));
        return false;
    }
    std::memcpy(m_memory->data(), bytes.constData(), size_t(qMin<qsizetype>(m_memory->size(), bytes.size())));
    m_lock->unlock();
    return true;
}

bool DkActiveWindowSegment::read(qint32& handle) {
    if (m_nativeKey.isEmpty())
        return false;
    release();
    if (!freshMemory().attach(QSharedMemory::ReadWrite))
        return false;
    QByteArray bytes;
    if (m_lock->lock()) {
        bytes = QByteArray(static_cast<const char*>(m_memory->constData()), m_memory->size());
        m_lock->unlock();
    }
    m_memory->detach();
    return decode(bytes, handle);
}

void DkActiveWindowSegment::release() {
    if (m_memory->isAttached())
        m_memory->detach();
}

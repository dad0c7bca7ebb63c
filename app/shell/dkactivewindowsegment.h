#pragma once

#include <QSharedMemory>
#include <QString>
#include <memory>

class DkNamedLock;

/**
 * The hand-over segment "activeWinId": the native handle of the window the first
 * process shows, read by a second start to bring that window forward.
 *
 * Content: the 4 bytes QDataStream writes for one 32-bit signed integer (big-endian).
 * The native key is a file in the user's private runtime folder, so two users, or two
 * sessions of one user, never meet. Every access is inside the segment's own lock, a
 * named lock beside the key file (Qt's own segment lock needs a key in the shared
 * temporary folder instead).
 */
class DkActiveWindowSegment final {
public:
    /** folder: where the key file lives (DkOs::privateRuntimeFolder() when empty). */
    explicit DkActiveWindowSegment(const QString& folder = QString());
    ~DkActiveWindowSegment();
    DkActiveWindowSegment(const DkActiveWindowSegment&) = delete;
    DkActiveWindowSegment& operator=(const DkActiveWindowSegment&) = delete;

    /**
     * Writes handle into the segment, which stays attached to this process (a later call
     * writes into the same segment). A segment
     * left behind by a process that ended without detaching (killed) is replaced; one
     * that another process has attached (a second start reading it) is written in place.
     * False, with a log line, when nothing could be written.
     */
    bool publish(qint32 handle);
    /** Reads the handle a running process published (attach, read, detach); false when there is none. */
    bool read(qint32& handle);
    /** Detaches; detaching the last attachment removes the segment. */
    void release();

    bool isAttached() const;
    QString nativeKey() const { return m_nativeKey; }

    static QByteArray encode(qint32 handle);
    /** false when bytes hold fewer than 4 bytes. */
    static bool decode(const QByteArray& bytes, qint32& handle);

private:
    QSharedMemory& freshMemory();
    bool attachForWriting();
    bool write(const QByteArray& bytes);

    QString m_nativeKey;
    std::unique_ptr<QSharedMemory> m_memory;
    std::unique_ptr<DkNamedLock> m_lock;
};

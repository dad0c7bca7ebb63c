#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

struct DkNetAdapter;

/**
 * Computes the device identifier once per user and keeps it in the registry value
 * "InfoHD": the MD5 of disk signature + "|deskmark|" + MAC list. The computation runs
 * on a worker thread started at most once per library and process; callers of one
 * process are serialised by a named lock that carries the process id.
 */
class DkHdIdManager final {
public:
    static DkHdIdManager& instance();

    /**
     * The identifier from "InfoHD"; when it is not there yet, starts the worker (once)
     * and waits for it up to timeoutMs. Empty when the worker is slower than that.
     */
    QString getHdId(int timeoutMs);

    /** Whether this library has started its worker (never reset). */
    bool workerStarted() const;
    /** The name of the lock that serialises getHdId() within this process. */
    static QString lockName();

    /** The system tree the worker reads ("/" unless a test points it at a fixture). */
    static QString systemRoot();
    static void setSystemRoot(const QString& root);

private:
    DkHdIdManager() = default;

    struct Worker;
    std::shared_ptr<Worker> m_worker;
};

namespace DkAllCommon {

/** The identifier as UTF-8 text: getHdId(5000) at the first call, then the same answer for the process. */
QByteArray getDeviceId();

/** The disk signature of systemRoot(): ATA IDENTIFY of the first disk, else its udev properties. */
QByteArray getDiskSignature();
QByteArray getDiskSignature(const QString& root);
/** The MAC list of systemRoot(): wired PCI Ethernet adapters, "%02X-" format, sorted, "+"-joined. */
QByteArray getMacList();
QByteArray getMacList(const QString& root);
/** 32 lowercase hexadecimal digits of the MD5 of text up to its first zero byte. */
QByteArray md5Hex(const QByteArray& text);

/** The MAC list of the adapters that qualify (Ethernet, not wireless, on PCI). */
QByteArray macListFromAdapters(const QList<DkNetAdapter>& adapters);
/** 4 bytes of model, 4 of firmware, 20 of serial from 512 bytes of IDENTIFY data; empty on other sizes. */
QByteArray diskSignatureFromIdentify(const QByteArray& identify);
/** A 28-character field of blanks with model (4), revision (4) and serial (20) at 0, 4 and 8; empty without a
 * serial. */
QByteArray diskSignatureFromUdev(const QByteArray& model, const QByteArray& revision,
                                 const QByteArray& serial);
/** The udev method on a thread of its own, waited for up to timeoutMs; a late answer is kept for the next
 * call. */
QByteArray udevDiskSignature(const QString& root, int timeoutMs);

} // namespace DkAllCommon

#include "dkhdidmanager.h"

#include "dkdiskinfo.h"
#include "dknamedlock.h"
#include "dknetadapters.h"
#include "dkosinfo.h"
#include "dkosregistry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

const QString kInfoHd = QStringLiteral("InfoHD");
constexpr int kRegistryBufferUnits = 260;
constexpr int kSignatureBufferBytes = 1024;
constexpr int kUdevTimeoutMs = 3000;

std::atomic<bool> s_workerStarted{false};

std::mutex& rootMutex() {
    static std::mutex mutex;
    return mutex;
}

QString& rootStorage() {
    static QString root = QStringLiteral("/");
    return root;
}

// A thread that ends by itself, and whose end a caller can wait for with a limit.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;

    void finish() {
        std::lock_guard<std::mutex> guard(mutex);
        finished = true;
        done.notify_all();
    }
    bool waitFor(int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished; });
    }
};

// The signature the udev thread delivers; written by that thread, read by callers.
struct UdevSignature {
    std::mutex mutex;
    QByteArray text;
};

UdevSignature& udevSignatureBuffer() {
    static UdevSignature buffer;
    return buffer;
}

QString readInfoHd() {
    const QString value = DkOs::readRegistryValue(kInfoHd);
    return value.size() < kRegistryBufferUnits ? value : QString();
}

void computeAndStoreDeviceId(const QString& root) {
    const QByteArray list = DkAllCommon::getMacList(root);
    const QByteArray disk = DkAllCommon::getDiskSignature(root);
    const QByteArray id = DkAllCommon::md5Hex(disk + "|deskmark|" + list);
    if (!id.isEmpty())
        DkOs::writeRegistryValue(kInfoHd, QString::fromLatin1(id));
}

QByteArray firstBytes(const QByteArray& text, int count) {
    const int zero = text.indexOf('\0');
    return text.left(zero < 0 ? count : std::min(zero, count));
}

// ATA strings keep the first character of each pair in the high byte.
QByteArray swappedAtaString(const QByteArray& identify, int from, int to) {
    QByteArray field = identify.mid(from, to - from + 1);
    for (int i = 0; i + 1 < field.size(); i += 2)
        std::swap(field[i], field[i + 1]);
    return field;
}

} // namespace

struct DkHdIdManager::Worker {
    std::shared_ptr<Completion> completion = std::make_shared<Completion>();
};

DkHdIdManager& DkHdIdManager::instance() {
    static DkHdIdManager manager;
    return manager;
}

QString DkHdIdManager::lockName() {
    static const QString name =
        QString::number(::getpid()) + QStringLiteral("__DKHDIDMGR_3E67DFEF-DF4E-4CC6-9413-5F71C7C96C04");
    return name;
}

QString DkHdIdManager::systemRoot() {
    std::lock_guard<std::mutex> guard(rootMutex());
    return rootStorage();
}

void DkHdIdManager::setSystemRoot(const QString& root) {
    std::lock_guard<std::mutex> guard(rootMutex());
    rootStorage() = root;
}

bool DkHdIdManager::workerStarted() const {
    return s_workerStarted.load();
}

QString DkHdIdManager::getHdId(int timeoutMs) {
    DkNamedLock lock(lockName());
    if (!lock.lock())
        return readInfoHd();

    const QString stored = readInfoHd();
    if (!stored.isEmpty())
        return stored;

    if (!s_workerStarted.exchange(true)) {
        m_worker = std::make_shared<Worker>();
        std::shared_ptr<Completion> completion = m_worker->completion;
        const QString root = systemRoot();
        std::thread([completion, root] {
            computeAndStoreDeviceId(root);
            completion->finish();
        }).detach();
    }
    if (m_worker) {
        m_worker->completion->waitFor(timeoutMs);
        m_worker.reset(); // later callers do not wait; the worker runs on by itself
    }
    return readInfoHd();
}

namespace DkAllCommon {

QByteArray getDeviceId() {
    static const QByteArray id = DkHdIdManager::instance().getHdId(5000).toUtf8();
    return id;
}

QByteArray md5Hex(const QByteArray& text) {
    const int zero = text.indexOf('\0');
    return QCryptographicHash::hash(zero < 0 ? text : text.left(zero), QCryptographicHash::Md5).toHex();
}

QByteArray macListFromAdapters(const QList<DkNetAdapter>& adapters) {
    QList<QByteArray> macs;
    for (const DkNetAdapter& adapter : adapters) {
        if (adapter.type != 1 || adapter.wireless || !adapter.physicalPci || adapter.address.size() < 6)
            continue;
        const auto* b = reinterpret_cast<const unsigned char*>(adapter.address.constData());
        char text[18];
        std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3], b[4],
                      b[5]);
        macs.append(QByteArray(text));
    }
    std::sort(macs.begin(), macs.end());
    return macs.join('+');
}

QByteArray getMacList() {
    return getMacList(DkHdIdManager::systemRoot());
}

QByteArray getMacList(const QString& root) {
    return macListFromAdapters(DkOs::listNetAdapters(root));
}

QByteArray diskSignatureFromIdentify(const QByteArray& identify) {
    if (identify.size() != 512)
        return QByteArray();
    const QByteArray serial = swappedAtaString(identify, 20, 39);
    const QByteArray firmware = swappedAtaString(identify, 46, 53);
    const QByteArray model = swappedAtaString(identify, 54, 93);
    return firstBytes(model, 4) + firstBytes(firmware, 4) + firstBytes(serial, 20);
}

QByteArray diskSignatureFromUdev(const QByteArray& model, const QByteArray& revision,
                                 const QByteArray& serial) {
    if (serial.isEmpty())
        return QByteArray();
    QByteArray field(28, ' ');
    field.replace(0, std::min<int>(4, model.size()), model.left(4));
    field.replace(4, std::min<int>(4, revision.size()), revision.left(4));
    field.replace(8, std::min<int>(20, serial.size()), serial.left(20));
    return field;
}

QByteArray udevDiskSignature(const QString& root, int timeoutMs) {
    UdevSignature& buffer = udevSignatureBuffer();
    {
        std::lock_guard<std::mutex> guard(buffer.mutex);
        if (!buffer.text.isEmpty())
            return buffer.text;
    }
    auto completion = std::make_shared<Completion>();
    std::thread([completion, root] {
        const QString disk = DkOs::firstDiskName(root);
        const QMap<QString, QString> properties = DkOs::readUdevProperties(root, disk);
        const QByteArray signature =
            diskSignatureFromUdev(properties.value(QStringLiteral("ID_MODEL")).toUtf8(),
                                  properties.value(QStringLiteral("ID_REVISION")).toUtf8(),
                                  properties.value(QStringLiteral("ID_SERIAL_SHORT")).toUtf8());
        if (!signature.isEmpty()) {
            UdevSignature& target = udevSignatureBuffer();
            std::lock_guard<std::mutex> guard(target.mutex);
            target.text = signature.left(kSignatureBufferBytes - 1);
        }
        completion->finish();
    }).detach();
    if (!completion->waitFor(timeoutMs))
        return QByteArray();
    std::lock_guard<std::mutex> guard(buffer.mutex);
    return buffer.text;
}

QByteArray getDiskSignature() {
    return getDiskSignature(DkHdIdManager::systemRoot());
}

QByteArray getDiskSignature(const QString& root) {
    const QString disk = DkOs::firstDiskName(root);
    if (!disk.isEmpty()) {
        QByteArray identify;
        if (DkOs::readAtaIdentify(DkOs::rootedPath(root, "/dev/") + disk, identify)) {
            const QByteArray signature = diskSignatureFromIdentify(identify);
            if (!signature.isEmpty())
                return signature;
        }
    }
    return udevDiskSignature(root, kUdevTimeoutMs);
}

} // namespace DkAllCommon

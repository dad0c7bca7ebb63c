/*
 * Stores proxy credentials as JSON through one DkSessionStore per proxy, made on first use and
 * kept until destruction, so the reads, writes and removals for a proxy pass through the same
 * object.
 */
#include "dkproxykeyring.h"

#include "dksessionstore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace DkCore {

DkProxyKeyring::DkProxyKeyring() = default;

DkProxyKeyring::~DkProxyKeyring() {
    // What was just given must still reach the keyring.
    for (DkSessionStore* store : std::as_const(m_stores)) {
        // Waits up to five seconds for each store in turn before deleting it.
        store->waitIdle(5000);
        delete store;
    }
}

QString DkProxyKeyring::keyFor(const QString& hostPort) {
    return QStringLiteral("proxy ") + hostPort;
}

DkSessionStore& DkProxyKeyring::storeFor(const QString& hostPort) {
    // A reference into the hash: the first lookup inserts a null pointer, and the assignment below
    // fills that same slot.
    DkSessionStore*& store = m_stores[hostPort];
    if (!store)
        store = new DkSessionStore(nullptr, keyFor(hostPort));
    return *store;
}

void DkProxyKeyring::read(const QString& hostPort, std::function<void(const DkProxyLogin&)> done) {
    storeFor(hostPort).read([done = std::move(done)](const QByteArray& secret) {
        // A missing or unreadable secret parses to an empty object and so yields an empty login,
        // which DkProxyLogins takes as nothing kept.
        const QJsonObject kept = QJsonDocument::fromJson(secret).object();
        done(
            {kept.value(QLatin1String("user")).toString(), kept.value(QLatin1String("password")).toString()});
    });
}

void DkProxyKeyring::write(const QString& hostPort, const DkProxyLogin& login) {
    const QJsonObject kept{{QStringLiteral("user"), login.user},
                           {QStringLiteral("password"), login.password}};
    storeFor(hostPort).write(QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

void DkProxyKeyring::remove(const QString& hostPort) {
    storeFor(hostPort).remove();
}

} // namespace DkCore

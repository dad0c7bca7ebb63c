#pragma once

#include "dkproxylogins.h"

#include <QHash>

namespace DkCore {

class DkSessionStore;

/**
 * Keeps each proxy's credentials in the keyring, one entry per proxy named "proxy HOST:PORT"
 * (the user name and password as a small JSON object), never in a file of ours. GUI thread.
 */
class DkProxyKeyring final : public DkProxyLogins::Keeper {
public:
    DkProxyKeyring();
    ~DkProxyKeyring() override;

    void read(const QString& hostPort, std::function<void(const DkProxyLogin&)> done) override;
    void write(const QString& hostPort, const DkProxyLogin& login) override;
    void remove(const QString& hostPort) override;

    /** The keyring entry's name for a proxy. */
    static QString keyFor(const QString& hostPort);

private:
    DkSessionStore& storeFor(const QString& hostPort);

    QHash<QString, DkSessionStore*> m_stores;
};

} // namespace DkCore

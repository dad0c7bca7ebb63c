#pragma once

#include <QString>

/** A user name and password that a proxy asked for. */
struct DkProxyLogin {
    QString user;
    QString password;

    bool isEmpty() const { return user.isEmpty() && password.isEmpty(); }
    bool operator==(const DkProxyLogin& other) const {
        return user == other.user && password == other.password;
    }
    bool operator!=(const DkProxyLogin& other) const { return !(*this == other); }
};

/**
 * Answers the proxies' requests for credentials (HTTP 407) for every network stack of the
 * process: the engine and each network access manager ask the same one, so that the user is
 * asked once per proxy.
 */
class IDkProxyAuthenticator {
public:
    virtual ~IDkProxyAuthenticator() = default;

    /**
     * The credentials for the proxy at hostPort ("host:port"). tried: what the asking stack
     * sent that proxy last (so the proxy refused them), empty at its first challenge. False
     * when there are none to give: the user declined, or the process is ending. Any thread;
     * blocks until answered.
     */
    virtual bool loginFor(const QString& hostPort, const DkProxyLogin& tried, DkProxyLogin& login) = 0;
};

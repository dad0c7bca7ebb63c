#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

/**
 * squid of the system on a free loopback port, asking one user for Basic authentication
 * (a 407 with a wrong password too), logging every request it handled.
 */
class ZebE2eProxy {
public:
    /** One request of the proxy's log. */
    struct Request {
        int status = 0;
        QString method;
        QString url;
        QString user; // "-" when none was given
    };

    ZebE2eProxy(const QString& folder, const QString& user, const QString& password);
    ~ZebE2eProxy();
    ZebE2eProxy(const ZebE2eProxy&) = delete;
    ZebE2eProxy& operator=(const ZebE2eProxy&) = delete;

    /** False with why when squid does not take connections. */
    bool start(QString* why);
    quint16 port() const { return m_port; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QList<Request> requests() const;

private:
    QString m_folder;
    QString m_user;
    QString m_password;
    quint16 m_port = 0;
    QProcess m_process;
};

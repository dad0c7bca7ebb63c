/*
 * Runs squid as a child process for a test and reads back what it handled. start() writes a
 * password file and a configuration into the folder given to the constructor, launches squid on a
 * port picked beforehand and returns once a probe can connect. requests() then parses the access
 * log that squid writes into the same folder. The folder must therefore exist before start() and
 * stay until the log has been read.
 */
#include "zebe2eproxy.h"

#include "zebe2eclient.h"

#include <QFile>
#include <QTcpSocket>
#include <QTest>

ZebE2eProxy::ZebE2eProxy(const QString& folder, const QString& user, const QString& password)
    : m_folder(folder)
    , m_user(user)
    , m_password(password) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

// squid gets 10 s to end by itself before it is killed; the last wait collects the killed process
// before m_process is destroyed.
ZebE2eProxy::~ZebE2eProxy() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

bool ZebE2eProxy::start(QString* why) {
    QProcess hash;
    // "-1" asks for a salted MD5-crypt hash, a form that basic_ncsa_auth can check.
    hash.start(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-1"), m_password});
    if (!hash.waitForFinished(10000) || hash.exitCode() != 0) {
        *why = QStringLiteral("openssl passwd failed");
        return false;
    }
    // Holds one line "user:hash"; trimmed() drops the newline that openssl prints after the hash.
    QFile users(m_folder + QStringLiteral("/users"));
    if (!users.open(QIODevice::WriteOnly) ||
        users.write(m_user.toUtf8() + ':' + hash.readAll().trimmed()) < 0) {
        *why = QStringLiteral("the proxy's user file was not written");
        return false;
    }
    users.close();
    // squid is told its port in the configuration, so the port has to be known before that is
    // written. Until here port() gives 0.
    m_port = ZebE2eClient::freePort();
    QFile config(m_folder + QStringLiteral("/squid.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("the proxy's settings were not written");
        return false;
    }
    // The first arg() fills %1 with the port, the second every %2 with the folder. squid takes the
    // first http_access rule that matches, so the deny must stay below the allow.
    config.write(QStringLiteral("http_port 127.0.0.1:%1\n"
                                "visible_hostname zeb-test-proxy\n"
                                "pid_filename none\n"
                                "cache deny all\n"
                                "access_log stdio:%2/access.log\n"
                                "cache_log %2/cache.log\n"
                                "cache_store_log none\n"
                                "coredump_dir %2\n"
                                "netdb_filename none\n"
                                "auth_param basic program /usr/lib/squid/basic_ncsa_auth %2/users\n"
                                "auth_param basic realm zeb-test\n"
                                "acl users proxy_auth REQUIRED\n"
                                "http_access allow users\n"
                                "http_access deny all\n"
                                "shutdown_lifetime 0 seconds\n")
                     .arg(m_port)
                     .arg(m_folder)
                     .toUtf8());
    config.close();
    // squid started as root gives its rights up to its own user, who must read and write here.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadOther | QFileDevice::WriteOther |
                                        QFileDevice::ExeOther);
    QFile::setPermissions(users.fileName(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // A service name of its own: squids of other tests keep their own shared memory.
    m_process.start(QStringLiteral("squid"),
                    {QStringLiteral("-N"), QStringLiteral("-n"), QStringLiteral("zebtest%1").arg(m_port),
                     QStringLiteral("-f"), config.fileName()});
    // With -N squid does not turn into a daemon: m_process is the proxy itself, so its state shows
    // whether squid lives and terminate() reaches it.
    if (!m_process.waitForStarted(10000)) {
        *why = QStringLiteral("squid did not start");
        return false;
    }
    const bool listening = QTest::qWaitFor(
        [&] {
            // A squid that has exited ends the wait too, so a bad start fails at once and not
            // after 30 s; the check below tells the two cases apart.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200) || m_process.state() == QProcess::NotRunning;
        },
        30000);
    if (!listening || m_process.state() == QProcess::NotRunning) {
        *why = QStringLiteral("squid does not listen: ") + QString::fromUtf8(m_process.readAll().right(2000));
        return false;
    }
    return true;
}

QList<ZebE2eProxy::Request> ZebE2eProxy::requests() const {
    // time elapsed client code/status bytes method URL user hierarchy type
    QList<Request> found;
    QFile log(m_folder + QStringLiteral("/access.log"));
    if (!log.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8)
            continue;
        found.append({fields.at(3).split('/').value(1).toInt(), QString::fromUtf8(fields.at(5)),
                      QString::fromUtf8(fields.at(6)), QString::fromUtf8(fields.at(7))});
    }
    return found;
}

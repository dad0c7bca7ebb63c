#pragma once

#include "servicereply.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QProcess>
#include <QTemporaryDir>

/**
 * One zebdocs-service process on a free loopback port with a fresh data folder,
 * and a blocking HTTP client for it (each call waits on the reply's finished signal).
 */
class ServiceProcess final {
public:
    ServiceProcess() = default;
    ~ServiceProcess();

    bool start(const QStringList& extraArgs = {"--seed", "--test-hooks"});
    /** Uses dir instead of a fresh temporary data folder (set before start; kept over restarts). */
    void setDataDir(const QString& dir) { m_dataOverride = dir; }
    /** Ends the process with SIGKILL, as a crash would, and waits for it. */
    void kill();
    qint64 pid() const { return m_process.processId(); }
    int port() const { return m_port; }
    /** Asks the service to end (SIGTERM) and waits; the exit code, or -1 when it had to be killed or crashed.
     */
    int stop();

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString dataDir() const { return m_dataOverride.isEmpty() ? m_data.path() : m_dataOverride; }
    QString log();

    ServiceReply call(const QByteArray& verb, const QString& path, const QByteArray& body = QByteArray(),
                      const QList<QPair<QByteArray, QByteArray>>& headers = {});
    /** Sends all bodies to path at once (each on its own connection where the client allows) and waits for
     * all. */
    QList<ServiceReply> postAtOnce(const QString& path, const QList<QJsonObject>& bodies);
    QList<ServiceReply> sendAtOnce(const QByteArray& verb, const QString& path,
                                   const QList<QByteArray>& bodies,
                                   const QList<QPair<QByteArray, QByteArray>>& headers = {});
    ServiceReply post(const QString& path, const QJsonObject& body, const QString& session = QString());
    ServiceReply get(const QString& path, const QString& session = QString(),
                     const QList<QPair<QByteArray, QByteArray>>& headers = {});

    /** Sends bytes as they are on a new connection and returns everything the service answers. */
    QByteArray rawRequest(const QByteArray& request);

    /** Signs in through the page API and the ssid login; returns the session id or empty. */
    QString signInWithIdentity(int type, const QString& identity);
    QString ssidFor(int type, const QString& identity);

    static QString executable();

private:
    QTemporaryDir m_data;
    QString m_dataOverride;
    QProcess m_process;
    int m_port = 0;
    QByteArray m_output;
    QNetworkAccessManager m_network;
    int m_exitCode = -1;
};

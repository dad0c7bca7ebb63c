#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

/** What a direct call of the service's JSON API gave (tests talk to the pages' API the way a page does). */
struct DkTestReply {
    int status = 0;
    QString errCode;
    QJsonObject data;
};

/**
 * A zebdocs-service of the build, seeded, with test hooks, on a free loopback port and
 * a fresh data folder, stopped when the object goes.
 */
class DkTestService final {
public:
    DkTestService();
    ~DkTestService();

    /** The next start() serves HTTPS with this PEM certificate and key (empty: plain HTTP). */
    void useTls(const QString& certificateFile, const QString& keyFile);
    /** The request log lines printed since the last start(). */
    QByteArray requestLog() const { return m_log; }

    /** Starts the service; false (with why) when it did not come up. */
    bool start(QString& why, int port = 0);
    void kill();

    QString origin() const { return m_origin; }
    int port() const { return m_port; }
    QString dataDir() const { return m_data.path(); }

    /**
     * Writes an INI file pointing every service origin here and names it in ZEBDOCS_CONFIG;
     * transfers (the drive origin) go to driveOrigin instead when it is given, a relay's.
     */
    bool useAsClientSettings(const QString& iniPath, const QString& driveOrigin = QString()) const;

    DkTestReply call(const QByteArray& verb, const QString& path, const QJsonObject& body = {},
                     const QString& sessionId = {}) const;
    static DkTestReply callAt(const QString& origin, const QByteArray& verb, const QString& path,
                              const QJsonObject& body = {}, const QString& sessionId = {});

    /** An ssid as a login page obtains it for a third-party identity (login type 1, 2 or 4). */
    QString ssidFor(int type, const QString& identity, const QString& role = QStringLiteral("member")) const;
    /** A random code as the account login page obtains it (no captcha). */
    QString randCodeFor(const QString& account, const QString& password) const;
    /** The id of the first document of a signed-in user whose name is fname, or empty. */
    QString fileIdByName(const QString& sessionId, const QString& fname, qint64* size = nullptr) const;

    /** The service executable next to the test executables. */
    static QString executable();

private:
    QTemporaryDir m_data;
    std::unique_ptr<QProcess> m_process;
    QString m_origin;
    int m_port = 0;
    QString m_certificate;
    QString m_key;
    QByteArray m_log;
};

/** Recursively looks for needle in the files below root; returns the first file holding it. */
QString dkFindInFiles(const QString& root, const QByteArray& needle);

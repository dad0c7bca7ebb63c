#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>

/**
 * The reference service with its demo data and test hooks, on a free loopback port,
 * for one test. Stopped (SIGTERM) when the object goes.
 */
class ZebE2eService {
public:
    ZebE2eService() = default;
    ~ZebE2eService();
    ZebE2eService(const ZebE2eService&) = delete;
    ZebE2eService& operator=(const ZebE2eService&) = delete;

    /** Starts on dataFolder; false (with a reason in error()) when it does not listen within 30 s.
     *  www: another folder of pages than the built one; program: another executable (an
     *  installed one) than the built lib/zebdocs/zebdocs-service. */
    bool start(const QString& dataFolder, const QString& www = QString(), const QString& program = QString());
    /** Kills the service at once (SIGKILL), as a crash or a power cut would. */
    void kill();
    /** Starts it again on its port and data, after kill(); false (with error()) when it does not listen. */
    bool startAgain();
    QString origin() const { return m_origin; }
    quint16 port() const;
    QString error() const { return m_error; }

    /** The lines the service wrote since the last call (its request log). */
    QStringList takeLines();

    /** POST of a JSON body; the answer's envelope, or an empty object. */

    QJsonObject post(const QString& path, const QJsonObject& body);

private:
    bool launch(const QString& listen);

    QProcess m_process;
    QString m_program;
    QStringList m_arguments; // all but --listen
    QString m_origin;
    QString m_error;
};

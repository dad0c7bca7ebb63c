#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

/**
 * The real client (lib/zebdocs/zebdocs) as a process of its own, in a home of its own
 * (HOME and the XDG folders below one folder), pointed at a service origin, with the
 * engine's remote-debugging endpoint on a free loopback port and the X display of the
 * test. Nothing of the product is changed for the test.
 */
class ZebE2eClient {
public:
    /** home: a folder for this user (created); origin: the service, e.g. "http://127.0.0.1:PORT". */
    ZebE2eClient(const QString& home, const QString& origin);
    ~ZebE2eClient();
    ZebE2eClient(const ZebE2eClient&) = delete;
    ZebE2eClient& operator=(const ZebE2eClient&) = delete;

    bool start(const QStringList& arguments = {});
    /** The executable start() runs; the built lib/zebdocs/zebdocs unless set. */
    void setProgram(const QString& program) { m_program = program; }
    /** Set in the environment of the next start() (after the home's own variables). */
    void setEnvironment(const QString& name, const QString& value) { m_environment.insert(name, value); }
    /** On by default; benchmarks measure without the endpoint. */
    void setRemoteDebugging(bool on) { m_remoteDebugging = on; }
    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    quint16 debugPort() const { return m_debugPort; }
    QString home() const { return m_home; }

    /** Waits for the end; false after timeoutMs. */
    bool waitForExit(int timeoutMs);
    int exitCode() const { return m_process.exitCode(); }
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    void sendSignal(int signal);
    /**
     * Starts the client in a process group of its own, as a shell starts a program, so that
     * sendSignalToGroup() reaches it and the engine's processes together, as Ctrl+C in its
     * terminal or a closed terminal does. Set before start().
     */
    void setOwnProcessGroup(bool on) { m_ownProcessGroup = on; }
    void sendSignalToGroup(int signal);

    /** Everything the process wrote to standard output and error so far. */
    QString output();
    /** Today's log of this home. */
    QString log() const;
    bool waitForLog(const QString& text, int timeoutMs);
    /** Of wanted, the texts that lines of the log end with, in the log's order (repeats kept). */
    QStringList logLinesEndingWith(const QStringList& wanted) const;
    QString preferencesFile() const;
    /** The tabs as the client stored them in its preferences ("sessionTabs"); empty when none. */
    QJsonObject storedTabs() const;
    /** Their titles without a suffix (a tab's title is its page's, which may drop the file's). */
    QStringList storedTabTitles() const;

    static quint16 freePort();
    /** Creates HOME's folders below home (data, config, cache, runtime 0700). */
    static void makeHome(const QString& home);
    /** The environment of a program run in home: HOME and the XDG folders, the test's display. */
    static QProcessEnvironment homeEnvironment(const QString& home);

private:
    QString m_home;
    QString m_origin;
    QString m_program;
    quint16 m_debugPort = 0;
    bool m_remoteDebugging = true;
    bool m_ownProcessGroup = false;
    QProcessEnvironment m_environment;
    QProcess m_process;
    QByteArray m_output;
};

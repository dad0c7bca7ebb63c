#pragma once

#include "zebe2ecdp.h"
#include "zebe2eclient.h"
#include "zebe2eservice.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

/**
 * One end-to-end case: the reference service on a free port with its demo data, and the
 * clients the case starts, each in a home below the case's folder. The demo user signs in
 * on the phone/e-mail page with 13800000003 / "zeb-pass-3" (王芳, user id 3).
 */
class ZebE2eFixture {
public:
    static constexpr int kTimeoutMs = 120000;
    static constexpr char kAccount[] = "13800000003";
    static constexpr char kPassword[] = "zeb-pass-3";
    static constexpr char kUserId[] = "3";

    /** False (with error()) when the service does not start. */
    bool start();
    /** Installed executables to run instead of the built ones; before start(). */
    void setPrograms(const QString& client, const QString& service) {
        m_clientProgram = client;
        m_serviceProgram = service;
    }
    QString error() const { return m_error; }
    ZebE2eService& service() { return m_service; }

    /** A client of user (a home of its own per user name), not started yet. */
    std::unique_ptr<ZebE2eClient> client(const QString& user = QStringLiteral("user"));
    /** The same, pointed at origin (a relay in front of the service) instead of the service. */
    std::unique_ptr<ZebE2eClient> client(const QString& user, const QString& origin);

    /** Waits for the login window (a window of the process and its WeChat page loaded); 0 when it did not
     * come. */
    quint32 waitForLoginWindow(ZebE2eClient& client);
    /** Waits for the main window with its home page loaded (a shown window other than
     *  loginWindow, which stays until then); 0 when it did not come. */
    quint32 waitForMainWindow(ZebE2eClient& client, quint32 loginWindow = 0);
    /** Signs in on the login window's phone/e-mail page; the main window's id, 0 on failure (reason in
     * error()). */
    quint32 signIn(ZebE2eClient& client);
    /** A first start of the default user's client that signs in and is closed again (exit
     *  code 0), so that the next start has a stored session; false with error() otherwise. */
    bool signInOnce();
    /** Closes the client's windows as a user does and waits for the process to end. */
    bool closeAndWait(ZebE2eClient& client);
    /** Ends every session of the demo user on the service. */
    bool expireSessions();
    /** Takes the demo user's sign-in names away (valid false: the sessions stay, the account
     *  is "InvalidAccount") or gives them back. */
    bool setAccountValid(bool valid);

    /** A window of pid that is shown, other than notThis; 0 while there is none. */
    static quint32 shownWindow(qint64 pid, quint32 notThis = 0);
    static bool hasLoginPage(const ZebCdpEndpoint& endpoint);

private:
    QTemporaryDir m_dir;
    ZebE2eService m_service;
    QString m_clientProgram;
    QString m_serviceProgram;
    QString m_error;
};

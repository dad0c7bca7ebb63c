#pragma once

#include "dkresponsebean.h"

#include <QString>

class DkLoginWorkerLink;

namespace DkCore {
class IDkCoreServer;
}

/**
 * The sign-in steps that run on pool threads: each calls the core service, which blocks,
 * and ends by reporting one result through the link (a page to load, a failure, a
 * success) or, in the middle of a chain, by going on to the next step. Touches no widget.
 * A null core (not started) fails with "LoginFail".
 */
class DkLoginWorker final {
public:
    DkLoginWorker(DkCore::IDkCoreServer* core, DkLoginWorkerLink& link);

    /** The login page of loginType: types 2 and 3 from the account origin, 1 and 4 from the core. */
    void fetchLoginUrl(int loginType);
    void verify(const QString& ssid);
    void chooseUser(const QString& ssid, const QString& userId);
    void loginWithSsid(const QString& ssid);
    void loginWithRandCode(const QString& randCode);
    void registerWithSsid(const QString& ssid);

private:
    /** The outcome of one sign-in call: its error, success, or a refusal without a code. */
    void reportSignIn(const DkCore::DkResponseBean<bool>& r);

    DkCore::IDkCoreServer* m_core = nullptr;
    DkLoginWorkerLink& m_link;
};

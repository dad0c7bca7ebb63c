#include "dkusermanager.h"

#include "dklog.h"
#include "dktallyinfo.h"
#include "dkusagereports.h"
#include "idkaccountservice.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

DkUserManager::DkUserManager(AccountProvider account, Actions actions)
    : m_account(std::move(account))
    , m_actions(std::move(actions)) {}

DkUserManager::~DkUserManager() {
    if (m_inited)
        std::fputs("did you forgot to call uninit?\n", stdout);
}

DkCore::IDkAccountService* DkUserManager::account() const {
    return m_account ? m_account() : nullptr;
}

bool DkUserManager::isExpiryCode(const QString& code) {
    return code == QLatin1String("InvalidAccount") || code == QLatin1String("UserNotExists") ||
           code == QLatin1String("userNotLogin");
}

bool DkUserManager::isOwnSignOut(const DkCore::DkLoginStateEvent& event, bool startState) {
    return event.type == DkCore::DkLoginStateEvent::LoggedOut && !startState &&
           event.message != QLatin1String("expired");
}

void DkUserManager::init() {
    if (m_inited)
        return;
    DkCore::IDkAccountService* service = account();
    // The statistics carry the signed-in account's id, asked for at each event.
    DkTallyInfo::setAccountIdProvider([provider = m_account] {
        QString id;
        if (DkCore::IDkAccountService* service = provider ? provider() : nullptr)
            service->userId(id);
        return id;
    });
    // Ready before start(): its answer may come at any time after it.
    m_startTime = QTime::currentTime();
    m_inited = true;
    if (service) {
        service->addLoginStateListener(this);
        service->addUserInfoListener(this);
        service->start();
    } else {
        DkAllCommon::writeLogAndDebug(QStringLiteral("userManager: no core service, nobody can sign in"));
    }
    DkAllCommon::reportAppStart();
}

void DkUserManager::uninit() {
    if (!m_inited)
        return;
    if (m_actions.releaseTabs)
        m_actions.releaseTabs();
    if (DkCore::IDkAccountService* service = account()) {
        service->removeLoginStateListener(this);
        service->removeUserInfoListener(this);
    }
    // QTime wraps at midnight; a session that crossed it still reports a positive span.
    int msecs = m_startTime.msecsTo(QTime::currentTime());
    if (msecs < 0)
        msecs += 24 * 3600 * 1000;
    DkAllCommon::reportAppEnd(msecs);
    DkTallyInfo::setAccountIdProvider({});
    m_inited = false;
}

bool DkUserManager::isLoggedIn() const {
    DkCore::IDkAccountService* service = account();
    return service && service->loginState().state == DkCore::DkLoginState::LoggedIn;
}

void DkUserManager::signOut() {
    if (DkCore::IDkAccountService* service = account())
        service->logout(false);
}

void DkUserManager::refreshUserInfo() {
    if (DkCore::IDkAccountService* service = account())
        service->refreshUserInfo();
}

void DkUserManager::onLoginStateChanged(const DkCore::DkLoginStateEvent& event) {
    if (!m_inited)
        return;
    DkCore::IDkAccountService* service = account();
    const bool startState = m_awaitingStartState;
    m_awaitingStartState = false;
    switch (event.type) {
    case DkCore::DkLoginStateEvent::LoginSucceeded: {
        QString sessionId;
        if (service)
            service->sessionId(sessionId);
        if (m_actions.setSessionCookie)
            m_actions.setSessionCookie(sessionId);
        if (m_actions.switchToMainWindow)
            m_actions.switchToMainWindow();
        if (m_actions.openSessionTabs) {
            QString userId;
            if (service)
                service->userId(userId);
            m_actions.openSessionTabs(userId, startState);
        }
        if (service)
            service->refreshUserInfo();
        DkAllCommon::reportAccountChanged();
        DkAllCommon::writeLogAndDebug(
            event.message.isEmpty()
                ? QStringLiteral("userManager receive loginSuccess")
                : QStringLiteral("userManager receive loginSuccess (%1)").arg(event.message));
        break;
    }
    case DkCore::DkLoginStateEvent::LoggedOut:
        // Only the user's own sign-out ends the tabs: an expired session (dialog or silent)
        // and a start-up that found nothing stored keep them for the same user's next sign-in.
        if (isOwnSignOut(event, startState)) {
            if (m_actions.forgetSessionTabs)
                m_actions.forgetSessionTabs();
        } else if (m_actions.keepSessionTabs) {
            m_actions.keepSessionTabs();
        }
        if (m_actions.setSessionCookie)
            m_actions.setSessionCookie(QString());
        if (m_actions.switchToLoginWindow)
            m_actions.switchToLoginWindow();
        DkAllCommon::writeLogAndDebug(QStringLiteral("userManager receive logoutSucess"));
        break;
    case DkCore::DkLoginStateEvent::LoginFailed:
        if (m_actions.switchToLoginWindow)
            m_actions.switchToLoginWindow();
        DkAllCommon::writeLogAndDebug(QStringLiteral("userManager receive loginFailed :") + event.message);
        break;
    default:
        break;
    }
}

void DkUserManager::onUserInfoRefreshed(const DkCore::DkUserInfoResult& result) {
    if (!m_inited)
        return;
    std::printf("on refresh user info: %s\n", result.ok ? "true" : "error");
    std::fflush(stdout);
    const bool first = m_firstUserInfo;
    m_firstUserInfo = false;
    if (result.ok || !isExpiryCode(result.errCode))
        return;
    if (first) {
        // Found expired right after start-up: back to the login window without a word.
        if (DkCore::IDkAccountService* service = account())
            service->logout(true);
    } else if (m_actions.showExpireTip) {
        // The dialog runs its own event loop; DkCore is not left waiting inside it.
        QTimer::singleShot(0, QCoreApplication::instance(), m_actions.showExpireTip);
    }
}

#include "dkloginworker.h"

#include "dkloginrules.h"
#include "dklogintype.h"
#include "dkloginworkerlink.h"
#include "dksettings.h"
#include "idkaccountservice.h"
#include "idkcoreserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

using DkCore::DkResponseBean;

namespace {

const QString kLoginFail = QStringLiteral("LoginFail");

// The user id of a verify entry: "userid" as a string, whether the service sent a text or a number.
QString userIdOf(const QString& entry) {
    const QJsonValue value = QJsonDocument::fromJson(entry.toUtf8()).object().value(QLatin1String("userid"));
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return value.toVariant().toString();
}

} // namespace

DkLoginWorker::DkLoginWorker(DkCore::IDkCoreServer* core, DkLoginWorkerLink& link)
    : m_core(core)
    , m_link(link) {}

void DkLoginWorker::fetchLoginUrl(int loginType) {
    QString url;
    if (loginType == LoginQQ || loginType == LoginDing) {
        if (m_core) {
            const DkResponseBean<QString> r = loginType == LoginQQ ? m_core->authUrl1() : m_core->authUrl4();
            if (!r.errCode.isEmpty()) {
                m_link.loginFail(r.errCode, r.errMsg);
                return;
            }
            url = r.data;
        }
    } else {
        url = DkLoginRules::loginPageUrl(loginType, DkAllCommon::accountOrigin(), DkAllCommon::weChatAppId());
    }
    if (url.isEmpty())
        m_link.loginFail(QStringLiteral("AuthUrlEmpty"), QString());
    else
        m_link.loadUrl(url);
}

void DkLoginWorker::verify(const QString& ssid) {
    if (!m_core) {
        m_link.loginFail(kLoginFail, QString());
        return;
    }
    const DkResponseBean<QStringList> r = m_core->verifySsid(ssid);
    if (!r.errCode.isEmpty()) {
        if (r.errCode == QLatin1String("needRigister"))
            registerWithSsid(ssid);
        else
            m_link.loginFail(r.errCode, r.errMsg);
        return;
    }
    if (r.data.isEmpty()) {
        m_link.loginFail(QStringLiteral("AuthUsersEmpty"), QString());
        return;
    }
    chooseUser(ssid, userIdOf(r.data.first()));
}

void DkLoginWorker::chooseUser(const QString& ssid, const QString& userId) {
    if (!m_core) {
        m_link.loginFail(kLoginFail, QString());
        return;
    }
    const DkResponseBean<bool> r = m_core->needTwiceVerify(ssid, userId);
    if (!r.errCode.isEmpty()) {
        m_link.loginFail(r.errCode, r.errMsg);
        return;
    }
    if (!r.data) {
        loginWithSsid(ssid);
        return;
    }
    const DkResponseBean<QString> r2 = m_core->twiceVerifyUrl(ssid, userId);
    if (!r2.errCode.isEmpty())
        m_link.loginFail(r2.errCode, r2.errMsg);
    else if (r2.data.isEmpty())
        m_link.loginFail(QStringLiteral("TwiceVerifyEmpty"), QString());
    else
        m_link.loadUrl(r2.data);
}

void DkLoginWorker::loginWithSsid(const QString& ssid) {
    if (!m_core) {
        m_link.loginFail(kLoginFail, QString());
        return;
    }
    reportSignIn(m_core->account().loginWithSsid(ssid));
}

void DkLoginWorker::loginWithRandCode(const QString& randCode) {
    if (!m_core) {
        m_link.loginFail(kLoginFail, QString());
        return;
    }
    reportSignIn(m_core->account().loginWithRandCode(randCode));
}

// A registration signs the new user in; its success is reported like every other sign-in,
// so that the success event (with "new" true) is sent.
void DkLoginWorker::registerWithSsid(const QString& ssid) {
    m_link.markNewUser();
    if (!m_core) {
        m_link.loginFail(kLoginFail, QString());
        return;
    }
    reportSignIn(m_core->account().registerWithSsid(ssid));
}

void DkLoginWorker::reportSignIn(const DkResponseBean<bool>& r) {
    if (!r.errCode.isEmpty())
        m_link.loginFail(r.errCode, r.errMsg);
    else if (r.data)
        m_link.loginSuccess();
    else
        m_link.loginFail(kLoginFail, QString());
}

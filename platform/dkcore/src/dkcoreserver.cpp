#include "dkcoreserver.h"

#include "dkaccountservice.h"
#include "dkapi.h"
#include "dklog.h"
#include "dknetworkproxy.h"
#include "dkproxykeyring.h"
#include "dkproxylogins.h"
#include "dkproxyprompt.h"
#include "dksessionstore.h"
#include "dksettings.h"
#include "dktransfermanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QNetworkInformation>
#include <QUrl>
#include <QUrlQuery>

namespace DkCore {

namespace {

// The "url" of an answer that carries one.
DkResponseBean<QString> urlOf(const DkApiReply& reply) {
    if (!reply.ok())
        return DkApi::failure<QString>(reply);
    DkResponseBean<QString> bean;
    bean.data = reply.data.value(QLatin1String("url")).toString();
    return bean;
}

QJsonObject ssidBody(const QString& ssid, const QString& userId = {}) {
    QJsonObject body;
    body.insert(QStringLiteral("ssid"), ssid);
    if (!userId.isNull())
        body.insert(QStringLiteral("userid"), userId);
    return body;
}

// The service's own origin that url belongs to, or empty for any other place.
QString trustedOriginOf(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !DkAllCommon::isTrustedOrigin(url))
        return {};
    return parsed.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

} // namespace

DkCoreServer::DkCoreServer()
    : m_proxyLogins(
          new DkProxyLogins(std::make_unique<DkProxyPrompt>(), std::make_unique<DkProxyKeyring>(), this))
    , m_store(new DkSessionStore(this))
    , m_account(new DkAccountService(&m_pool, m_store, this))
    , m_transfers(new DkTransferManager) {
    m_pool.setMaxThreadCount(4);
    m_transferThread.setObjectName(QStringLiteral("DkCoreTransfers"));
    m_transfers->moveToThread(&m_transferThread);
    connect(m_transfers, &DkTransferManager::downloadState, this, &DkCoreServer::pushDownloadState);
    connect(m_transfers, &DkTransferManager::uploadState, this, &DkCoreServer::pushUploadState);
    connect(m_account, &DkAccountService::sessionChanged, this, &DkCoreServer::sessionChanged);
    DkNetworkProxy::setAuthenticator(m_proxyLogins);
    m_transferThread.start();
    watchNetwork();
}

DkCoreServer::~DkCoreServer() {
    // Requests still waiting for a proxy's credentials fail now rather than hold the threads.
    DkNetworkProxy::setAuthenticator(nullptr);
    m_proxyLogins->close();
    // A sign-in just before shut-down must still reach the keyring.
    m_store->waitIdle(5000);
    QMetaObject::invokeMethod(m_transfers, &DkTransferManager::shutdown, Qt::BlockingQueuedConnection);
    m_transferThread.quit();
    m_transferThread.wait();
    delete m_transfers;
    m_pool.waitForDone();
    delete m_account; // before the store it uses
    m_account = nullptr;
}

IDkProxyAuthenticator* DkCoreServer::proxyAuthenticator() {
    return m_proxyLogins;
}

IDkAccountService& DkCoreServer::account() {
    return *m_account;
}

DkResponseBean<QString> DkCoreServer::authUrl(int type) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), QString::number(type));
    const DkApiReply reply =
        DkApi::call("GET", DkAllCommon::accountOrigin(), QStringLiteral("/api/v1/auth/url"), {}, {}, query);
    return urlOf(reply);
}

DkResponseBean<QString> DkCoreServer::authUrl1() {
    return authUrl(1);
}

DkResponseBean<QString> DkCoreServer::authUrl4() {
    return authUrl(4);
}

DkResponseBean<QStringList> DkCoreServer::verifySsid(const QString& ssid) {
    const DkApiReply reply = DkApi::call("POST", DkAllCommon::accountOrigin(),
                                         QStringLiteral("/api/v1/auth/verify"), ssidBody(ssid));
    if (!reply.ok())
        return DkApi::failure<QStringList>(reply);
    DkResponseBean<QStringList> bean;
    const QJsonArray users = reply.data.value(QLatin1String("users")).toArray();
    for (const QJsonValue& user : users) {
        if (user.isObject())
            bean.data.append(
                QString::fromUtf8(QJsonDocument(user.toObject()).toJson(QJsonDocument::Compact)));
    }
    return bean;
}

DkResponseBean<bool> DkCoreServer::needTwiceVerify(const QString& ssid, const QString& userId) {
    const DkApiReply reply = DkApi::call("POST", DkAllCommon::accountOrigin(),
                                         QStringLiteral("/api/v1/auth/twice-verify"), ssidBody(ssid, userId));
    if (!reply.ok())
        return DkApi::failure<bool>(reply);
    const QJsonValue needed = reply.data.value(QLatin1String("needed"));
    if (!needed.isBool()) {
        DkApiReply bad;
        bad.errCode = QLatin1String(DkApi::kBadResponse);
        return DkApi::failure<bool>(bad);
    }
    DkResponseBean<bool> bean;
    bean.data = needed.toBool();
    return bean;
}

DkResponseBean<QString> DkCoreServer::twiceVerifyUrl(const QString& ssid, const QString& userId) {
    const DkApiReply reply =
        DkApi::call("POST", DkAllCommon::accountOrigin(), QStringLiteral("/api/v1/auth/twice-verify/url"),
                    ssidBody(ssid, userId));
    return urlOf(reply);
}

void DkCoreServer::sessionChanged() {
    QString userId;
    const QString sessionId = m_account->currentSessionId();
    m_account->userId(userId);
    // What the signed-out user's transfers said last is not for the next user's pages.
    if (sessionId.isEmpty() || userId != m_statesUserId) {
        m_states.clear();
        m_stateOrder.clear();
        m_statesUserId = sessionId.isEmpty() ? QString() : userId;
    }
    if (sessionId.isEmpty()) {
        QMetaObject::invokeMethod(m_transfers, &DkTransferManager::signOut, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(m_transfers, "signIn", Qt::QueuedConnection, Q_ARG(QString, userId),
                              Q_ARG(QString, DkAllCommon::driveOrigin()), Q_ARG(QString, sessionId));
}

void DkCoreServer::watchNetwork() {
    // Where the desktop tells reachability, a network that comes back wakes the transfers;
    // the transfer manager's own watch notices the service itself coming back.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                if (reachability == QNetworkInformation::Reachability::Online)
                    resumeTransfers();
            });
}

void DkCoreServer::resumeTransfers() {
    QMetaObject::invokeMethod(m_transfers, &DkTransferManager::retryNow, Qt::QueuedConnection);
}

void DkCoreServer::downloadFiles(const QStringList& files, const QString& dir) {
    QString userId;
    m_account->userId(userId);
    QMetaObject::invokeMethod(m_transfers, "startDownloads", Qt::QueuedConnection, Q_ARG(QStringList, files),
                              Q_ARG(QString, dir), Q_ARG(QString, userId),
                              Q_ARG(QString, DkAllCommon::driveOrigin()),
                              Q_ARG(QString, m_account->currentSessionId()));
}

void DkCoreServer::cancelDownloads(const QStringList& files) {
    QMetaObject::invokeMethod(m_transfers, "cancelDownloads", Qt::QueuedConnection,
                              Q_ARG(QStringList, files));
}

void DkCoreServer::uploadFile(const QString& groupId, const QString& parentId, const QString& fileId,
                              const QString& path, bool isDir) {
    if (!fileId.isEmpty()) // the service has no call to replace a file's content; a new file is made
        DkAllCommon::writeLog(
            QStringLiteral("upload: file id %1 ignored, uploading as a new file").arg(fileId));
    QString userId;
    m_account->userId(userId);
    QMetaObject::invokeMethod(m_transfers, "startUpload", Qt::QueuedConnection, Q_ARG(QString, groupId),
                              Q_ARG(QString, parentId), Q_ARG(QString, path), Q_ARG(bool, isDir),
                              Q_ARG(QString, userId), Q_ARG(QString, DkAllCommon::driveOrigin()),
                              Q_ARG(QString, m_account->currentSessionId()));
}

void DkCoreServer::cancelUpload(const QString& path) {
    QMetaObject::invokeMethod(m_transfers, "cancelUploads", Qt::QueuedConnection, Q_ARG(QString, path));
}

void DkCoreServer::setTransferReceiver(QObject* receiver) {
    m_receiver = receiver;
    if (!m_receiver)
        return;
    for (const QString& id : std::as_const(m_stateOrder)) {
        KeptState& state = m_states[id];
        if (state.delivered)
            continue;
        QMetaObject::invokeMethod(m_receiver.data(), state.slot, Qt::QueuedConnection,
                                  Q_ARG(QString, state.json));
        state.delivered = true;
    }
}

QStringList DkCoreServer::transferStates() const {
    QStringList states;
    for (const QString& id : m_stateOrder)
        states.append(m_states.value(id).json);
    return states;
}

void DkCoreServer::pushDownloadState(const QString& json) {
    deliver("recePushDownloadState", json);
}

void DkCoreServer::pushUploadState(const QString& json) {
    deliver("recePushUploadState", json);
}

void DkCoreServer::deliver(const char* slot, const QString& json) {
    const QString id =
        QJsonDocument::fromJson(json.toUtf8()).object().value(QLatin1String("transferId")).toString();
    if (m_receiver) {
        // Queued like the replay in setTransferReceiver, so that a receiver hears every transfer in order.
        QMetaObject::invokeMethod(m_receiver.data(), slot, Qt::QueuedConnection, Q_ARG(QString, json));
    }
    // Kept for the session's pages; a transfer asked for while signed out belongs to none.
    if (id.isEmpty() || m_statesUserId.isEmpty())
        return;
    if (!m_states.contains(id))
        m_stateOrder.append(id);
    m_states.insert(id, KeptState{slot, json, !m_receiver.isNull()});
}

void DkCoreServer::authorizedUrl(const QString& url, QString& out) {
    out.clear();
    // The session goes only to the service's own origins, and only for their pages.
    const QString origin = trustedOriginOf(url);
    const QString sessionId = m_account->currentSessionId();
    if (origin.isEmpty() || sessionId.isEmpty())
        return;
    QJsonObject body;
    body.insert(QStringLiteral("url"), url);
    const DkApiReply reply =
        DkApi::call("POST", origin, QStringLiteral("/api/v1/authorized-url"), body, sessionId);
    if (!reply.ok()) {
        DkAllCommon::writeLog(QStringLiteral("authorizedUrl failed: ") + reply.errCode);
        return;
    }
    const QString signedIn = reply.data.value(QLatin1String("url")).toString();
    if (!trustedOriginOf(signedIn).isEmpty())
        out = signedIn;
}

} // namespace DkCore

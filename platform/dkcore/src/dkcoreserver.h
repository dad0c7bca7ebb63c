#pragma once

#include "idkcoreserver.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace DkCore {

class DkAccountService;
class DkProxyLogins;
class DkSessionStore;
class DkTransferManager;

/** IDkCoreServer: lives on the GUI thread; transfers run on a thread of their own. */
class DkCoreServer final : public QObject, public IDkCoreServer {
    Q_OBJECT
public:
    DkCoreServer();
    ~DkCoreServer() override;

    IDkAccountService& account() override;
    DkResponseBean<QString> authUrl1() override;
    DkResponseBean<QString> authUrl4() override;
    DkResponseBean<QStringList> verifySsid(const QString& ssid) override;
    DkResponseBean<bool> needTwiceVerify(const QString& ssid, const QString& userId) override;
    DkResponseBean<QString> twiceVerifyUrl(const QString& ssid, const QString& userId) override;
    void downloadFiles(const QStringList& files, const QString& dir) override;
    void cancelDownloads(const QStringList& files) override;
    void uploadFile(const QString& groupId, const QString& parentId, const QString& fileId,
                    const QString& path, bool isDir) override;
    void setTransferReceiver(QObject* receiver) override;
    QStringList transferStates() const override;
    void cancelUpload(const QString& path) override;
    void resumeTransfers() override;
    void authorizedUrl(const QString& url, QString& out) override;
    IDkProxyAuthenticator* proxyAuthenticator() override;

    DkSessionStore& sessionStore() { return *m_store; }

private slots:
    void pushDownloadState(const QString& json);
    void pushUploadState(const QString& json);

private:
    DkResponseBean<QString> authUrl(int type);
    void deliver(const char* slot, const QString& json);
    void sessionChanged();
    void watchNetwork();

    struct KeptState {
        const char* slot = nullptr;
        QString json;
        bool delivered = false; // a receiver has been handed this text
    };

    DkProxyLogins* m_proxyLogins = nullptr;
    QThreadPool m_pool;
    DkSessionStore* m_store = nullptr;
    DkAccountService* m_account = nullptr;
    QThread m_transferThread;
    DkTransferManager* m_transfers = nullptr;
    QPointer<QObject> m_receiver;
    // The latest state of every transfer of this session, by transfer id, in the order they first came.
    QList<QString> m_stateOrder;
    QHash<QString, KeptState> m_states;
    QString m_statesUserId; // whose transfers m_states holds
};

} // namespace DkCore

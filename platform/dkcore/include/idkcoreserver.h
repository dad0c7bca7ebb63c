#pragma once

#include "dkresponsebean.h"

#include <QString>
#include <QStringList>

class QObject;
class IDkProxyAuthenticator;

namespace DkCore {

class IDkAccountService;

/**
 * The service client.
 *
 * The login-flow calls (authUrl1, authUrl4, verifySsid, needTwiceVerify, twiceVerifyUrl)
 * and authorizedUrl block until the service answered and are meant for worker threads.
 * The transfer calls return at once; the transfer receiver's slots
 * recePushDownloadState(QString) and recePushUploadState(QString) are invoked by name,
 * queued, on the receiver's thread, with one JSON object text per state change. Each
 * text names its transfer in "transferId", which stays the same when the transfer
 * continues after a failure or in a later process.
 *
 * Transfers outlive the process: what runs when the client ends, crashes or loses the
 * network continues at the next sign-in of the same user (and when the network comes
 * back), from where it stopped, and reports to the receiver again. A receiver set later
 * first hears the latest state of every transfer that no receiver has been handed yet.
 */
class IDkCoreServer {
public:
    virtual ~IDkCoreServer() = default;

    virtual IDkAccountService& account() = 0;

    virtual DkResponseBean<QString> authUrl1() = 0;
    virtual DkResponseBean<QString> authUrl4() = 0;
    /** Entries are compact JSON objects with at least "userid"; errCode "needRigister": unknown identity. */
    virtual DkResponseBean<QStringList> verifySsid(const QString& ssid) = 0;
    virtual DkResponseBean<bool> needTwiceVerify(const QString& ssid, const QString& userId) = 0;
    virtual DkResponseBean<QString> twiceVerifyUrl(const QString& ssid, const QString& userId) = 0;

    /** files: JSON object texts with "fileId", "groupId", "fileName", "fileSize", optional "historyId". */
    virtual void downloadFiles(const QStringList& files, const QString& dir) = 0;
    /** files: JSON object texts with "fileId" and "folder" (the target folder given to downloadFiles). */
    virtual void cancelDownloads(const QStringList& files) = 0;
    virtual void uploadFile(const QString& groupId, const QString& parentId, const QString& fileId,
                            const QString& path, bool isDir) = 0;
    virtual void setTransferReceiver(QObject* receiver) = 0;
    /**
     * The latest state text of every transfer of this session (since the sign-in), finished
     * ones included, in the order the transfers first reported: what a page that starts
     * listening late has missed. GUI thread.
     */
    virtual QStringList transferStates() const = 0;
    /**
     * Cancels the uploads of path (as given to uploadFile): "canceled" follows, and the
     * service drops what it received of the file in transfer (complete files of a folder stay).
     */
    virtual void cancelUpload(const QString& path) = 0;
    /** Transfers waiting to try again after a network failure try now (the network is back). */
    virtual void resumeTransfers() = 0;

    /** Sets out to a URL that opens url signed in, or leaves it empty when there is none. */
    virtual void authorizedUrl(const QString& url, QString& out) = 0;

    /**
     * The process's one answerer of proxies' requests for credentials (it asks the user and
     * keeps what was given in the keyring). DkCore's own network stack uses it; the browser
     * engine and the application's managers are to be handed it. Lives as long as this server.
     */
    virtual IDkProxyAuthenticator* proxyAuthenticator() = 0;
};

} // namespace DkCore

#pragma once

#include "dkresponsebean.h"

#include <QString>
#include <QStringList>

class QObject;

namespace DkCore {

class IDkAccountService;

/**
 * The service client.
 *
 * The login-flow calls (authUrl1, authUrl4, verifySsid, needTwiceVerify, twiceVerifyUrl)
 * and authorizedUrl block until the service answered and are meant for worker threads.
 * The transfer calls return at once; the transfer receiver's slots
 * recePushDownloadState(QString) and recePushUploadState(QString) are invoked by name,
 * queued, on the receiver's thread, with one JSON object text per state change.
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

    /** Sets out to a URL that opens url signed in, or leaves it empty when there is none. */
    virtual void authorizedUrl(const QString& url, QString& out) = 0;
};

} // namespace DkCore

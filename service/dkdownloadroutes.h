#pragma once

#include "dkservicecontext.h"

#include <QHash>
#include <mutex>

/** A file's content, whole or a byte range, with the headers a download needs. */
class DkDownloadRoutes final {
public:
    explicit DkDownloadRoutes(DkServiceContext& ctx);

    void content(qint64 user, qint64 fileId, DkHttpRequest& request, DkHttpResponse& response);

private:
    /** A file's record as downloads need it; records never change once written, so they are cached. */
    struct StoredFile {
        qint64 owner = 0, size = 0, history = 0;
        QString name, blob;
        bool isFile = false;
    };
    bool storedFile(qint64 fileId, StoredFile& out);
    /** The content of a small blob, read once; ok false when it is missing or not of the recorded size. */
    QByteArray smallBlob(const QString& blob, qint64 size, bool& ok);
    static constexpr int maxCachedFiles = 20000;
    static constexpr qint64 maxCachedBlobSize = 64 * 1024;
    static constexpr qint64 maxCachedBlobBytes = 32 << 20;

    DkServiceContext& m_ctx;
    std::mutex m_cacheLock;
    QHash<qint64, StoredFile> m_fileCache;
    QHash<QString, QByteArray> m_blobs;
    qint64 m_blobBytes = 0;
};

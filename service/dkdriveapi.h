#pragma once

#include "dkservicecontext.h"

#include <QHash>
#include <QSet>
#include <memory>

/** Groups, folders, files, downloads with byte ranges and resumable uploads. */
class DkDriveApi final {
public:
    explicit DkDriveApi(DkServiceContext& ctx);

    bool handle(DkHttpRequest& request, DkHttpResponse& response);
    /** For an upload's PUT: the sink that writes its body as it arrives, or null with the refusal answered.
     */
    std::unique_ptr<DkHttpBodySink> openBody(DkHttpRequest& request, DkHttpResponse& response);

    /** The API's item object of file row id, or an empty object. */
    QJsonObject item(qint64 fileId, const DkHttpRequest& request);

    /**
     * Stores content already in a file at sourcePath as a new file; sourcePath is moved away.
     * With uploadId, that upload is marked done in the same transaction. 0 on failure, when
     * the content is back at sourcePath.
     */
    qint64 addFile(qint64 groupId, qint64 parentId, const QString& name, const QString& sourcePath,
                   QString& error, const QString& uploadId = QString());

    /** Brings every unfinished upload's offset to what its part file holds (after a crash); returns how many
     * moved. */
    int recoverUploads();

    /**
     * Removes unfinished uploads whose part file took no byte for the context's uploadMaxAge
     * (or is gone), and part files left without a record; returns how many went.
     */
    int expireUploads(qint64 now);

    /** The first name of the form "a (n).txt" that is free in the folder (255 bytes at most). */
    QString freeName(qint64 groupId, qint64 parentId, const QString& name);

private:
    class UploadSink;
    friend class UploadSink;

    /** Where a new folder or file goes, as the request body names it. */
    struct Place {
        qint64 group = 0;
        qint64 parent = 0;
        QString name;
    };

    bool ownsGroup(qint64 user, qint64 groupId);
    bool isFolder(qint64 groupId, qint64 parentId);
    /** True when the user owns the folder; otherwise the 404 is answered. */
    bool findFolder(qint64 user, qint64 groupId, qint64 parentId, DkHttpResponse& response);
    /** Reads the body and its group, parent and name (under nameKey); a bad name is answered. */
    bool readPlace(DkHttpRequest& request, DkHttpResponse& response, const char* nameKey, QJsonObject& body,
                   Place& place);
    qint64 fileOfUser(qint64 user, qint64 fileId);

    void groups(qint64 user, DkHttpResponse& response);
    void list(qint64 user, DkHttpRequest& request, DkHttpResponse& response);
    void fileInfo(qint64 user, qint64 fileId, DkHttpRequest& request, DkHttpResponse& response);
    void content(qint64 user, qint64 fileId, DkHttpRequest& request, DkHttpResponse& response);
    void createFolder(qint64 user, DkHttpRequest& request, DkHttpResponse& response);
    void startUpload(qint64 user, DkHttpRequest& request, DkHttpResponse& response);
    void uploadState(qint64 user, const QString& id, DkHttpRequest& request, DkHttpResponse& response);
    void cancelUpload(qint64 user, const QString& id, DkHttpResponse& response);
    /** The upload's accepted offset: what its part file durably holds (recorded as it changes). */
    qint64 settle(const QString& id, qint64 size, qint64 recorded);
    /** The bytes the upload's part file holds now (at most size). */
    qint64 heldBytes(const QString& id, qint64 size);
    /** Frees the space of an upload's part file and removes it. */
    void discardPart(const QString& id);
    /** True when an unfinished upload's part file is gone: it was canceled or expired. */
    bool partIsGone(const QString& id);
    /** True when the database has a record of the upload (finished or not). */
    bool hasUploadRecord(const QString& id);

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
    QHash<qint64, StoredFile> m_files;
    QHash<QString, QByteArray> m_blobs;
    qint64 m_blobBytes = 0;
    /** The PUT writing an upload: its lock is held while it writes a piece or finishes. */
    struct Writer {
        std::mutex lock;
        bool replaced = false; // a newer PUT at the accepted offset continues the upload
        bool canceled = false; // the upload was deleted
    };
    std::mutex m_busyLock; // guards m_writers; taken after a writer's lock, never before
    QHash<QString, std::shared_ptr<Writer>> m_writers;
};

#pragma once

#include "dkdrivefiles.h"

#include <QHash>
#include <memory>
#include <mutex>

/**
 * Resumable uploads: an upload is started with its name and size, its bytes come in PUTs at
 * the offset received so far (written by a DkUploadSink into the upload's part file), and the
 * last byte stores the file. The offset is what the part file durably holds.
 */
class DkUploadRoutes final {
public:
    DkUploadRoutes(DkServiceContext& ctx, DkDriveFiles& files);

    void startUpload(qint64 user, DkHttpRequest& request, DkHttpResponse& response);
    void uploadState(qint64 user, const QString& id, DkHttpRequest& request, DkHttpResponse& response);
    void cancelUpload(qint64 user, const QString& id, DkHttpResponse& response);
    /** For a PUT of upload id: the sink that writes its body as it arrives, or null with the refusal
     * answered.
     */
    std::unique_ptr<DkHttpBodySink> openBody(qint64 user, const QString& id, const DkHttpRequest& request,
                                             DkHttpResponse& response);

    /** Brings every unfinished upload's offset to what its part file holds (after a crash); returns how many
     * moved. */
    int recoverUploads();
    /**
     * Removes unfinished uploads whose part file took no byte for the context's uploadMaxAge
     * (or is gone), and part files left without a record; returns how many went.
     */
    int expireUploads(qint64 now);

    static void answerNoUpload(DkHttpResponse& response);

    /** The PUT writing an upload: its lock is held while it writes a piece or finishes. */
    struct Writer {
        std::mutex lock;
        bool replaced = false; // a newer PUT at the accepted offset continues the upload
        bool canceled = false; // the upload was deleted
    };

private:
    friend class DkUploadSink;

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
    /** The PUT writing the upload now, or null. */
    std::shared_ptr<Writer> writerOf(const QString& id);
    /** Forgets writer as the upload's, unless another PUT took over from it. */
    void release(const QString& id, const std::shared_ptr<Writer>& writer);

    DkServiceContext& m_ctx;
    DkDriveFiles& m_files;
    std::mutex m_busyLock; // guards m_writers; taken after a writer's lock, never before
    QHash<QString, std::shared_ptr<Writer>> m_writers;
};

#pragma once

#include "dkuploadroutes.h"

/** One PUT's bytes written into the upload's part file as they arrive. */
class DkUploadSink final : public DkHttpBodySink {
public:
    DkUploadSink(DkUploadRoutes& uploads, const QString& id, std::shared_ptr<DkUploadRoutes::Writer> writer);
    ~DkUploadSink() override;

    /** Reads the upload's record; false with the refusal answered when the user has no such upload. */
    bool find(qint64 user, DkHttpResponse& response);
    /**
     * Reads the record again (a PUT it waited for may have finished the upload, or a DELETE
     * removed it) and takes the accepted offset from the part file; no other PUT may be writing
     * it meanwhile. False with the refusal answered when the upload is gone.
     */
    bool settle(DkHttpResponse& response);
    /** Checks the PUT against the upload; false with the refusal answered. */
    bool accept(const DkHttpRequest& request, DkHttpResponse& response);

    // DkHttpBodySink
    bool write(const char* data, qint64 n, DkHttpResponse& response) override;
    void finish(DkHttpRequest& request, DkHttpResponse& response) override;
    void abort() override;

private:
    /** With the writer's lock held: true, with the refusal answered, once a DELETE or a newer PUT took over.
     */
    bool refuseWhenReplaced(DkHttpResponse& response);
    /** Syncs what the part file took and closes it, if it is open. */
    void closeSynced();
    /** Answers a failed write with the offset the part file holds. */
    void fail(int error, DkHttpResponse& response);

    static constexpr qint64 syncEvery = 16 << 20;

    DkUploadRoutes& m_uploads;
    DkServiceContext& m_ctx;
    const QString m_id;
    const std::shared_ptr<DkUploadRoutes::Writer> m_writer;
    qint64 m_user = 0, m_group = 0, m_parent = 0, m_size = 0, m_start = 0, m_recorded = 0, m_written = 0,
           m_unsynced = 0;
    QString m_name;
    QByteArray m_path;
    int m_fd = -1;
    bool m_finished = false;
};

#pragma once

#include "dkbrowseroutes.h"
#include "dkdownloadroutes.h"
#include "dkdrivefiles.h"
#include "dkuploadroutes.h"

/**
 * The router of the drive: groups, folders, files, downloads with byte ranges and resumable
 * uploads. Every route needs a session, looked up before its method is checked; the groups
 * of routes do the rest.
 */
class DkDriveApi final {
public:
    explicit DkDriveApi(DkServiceContext& ctx);

    bool handle(DkHttpRequest& request, DkHttpResponse& response);
    /** For an upload's PUT: the sink that writes its body as it arrives, or null with the refusal answered.
     */
    std::unique_ptr<DkHttpBodySink> openBody(DkHttpRequest& request, DkHttpResponse& response);

    /** Brings every unfinished upload's offset to what its part file holds (after a crash); returns how many
     * moved. */
    int recoverUploads() { return m_uploads.recoverUploads(); }
    /** Removes unfinished uploads that took no byte for their age (DkUploadRoutes::expireUploads). */
    int expireUploads(qint64 now) { return m_uploads.expireUploads(now); }

private:
    DkServiceContext& m_ctx;
    DkDriveFiles m_files;
    DkBrowseRoutes m_browse;
    DkDownloadRoutes m_download;
    DkUploadRoutes m_uploads;
};

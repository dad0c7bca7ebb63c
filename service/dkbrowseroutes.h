#pragma once

#include "dkdrivefiles.h"

/** The user's groups, a folder's items, one item's record, and new folders. */
class DkBrowseRoutes final {
public:
    DkBrowseRoutes(DkServiceContext& ctx, DkDriveFiles& files);

    void groups(qint64 user, DkHttpResponse& response);
    void list(qint64 user, DkHttpRequest& request, DkHttpResponse& response);
    void fileInfo(qint64 user, qint64 fileId, DkHttpRequest& request, DkHttpResponse& response);
    void createFolder(qint64 user, DkHttpRequest& request, DkHttpResponse& response);

private:
    DkServiceContext& m_ctx;
    DkDriveFiles& m_files;
};

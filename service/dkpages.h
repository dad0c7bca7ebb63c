#pragma once

#include "dkpictures.h"
#include "dkservicecontext.h"

/** The web pages, their static files, the drawn pictures and the probe file. */
class DkPages final {
public:
    explicit DkPages(DkServiceContext& ctx);

    bool handle(DkHttpRequest& request, DkHttpResponse& response);

private:
    bool sendStatic(const QString& relative, DkHttpRequest& request, DkHttpResponse& response);
    void sendAvatar(qint64 userId, DkHttpResponse& response);

    DkServiceContext& m_ctx;
    DkPictures m_pictures;
};

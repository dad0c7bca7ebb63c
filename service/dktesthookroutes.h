#pragma once

#include "dkservicecontext.h"

/** The /api/v1/test/... calls that tests use to change accounts behind the client's back. */
class DkTestHookRoutes final {
public:
    explicit DkTestHookRoutes(DkServiceContext& ctx);

    void run(const QString& name, DkHttpRequest& request, DkHttpResponse& response);

private:
    DkServiceContext& m_ctx;
};

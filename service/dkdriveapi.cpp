#include "dkdriveapi.h"

#include "dkapicheck.h"

#include <QRegularExpression>

using DkApiCheck::method;
using DkApiCheck::sessionUser;

namespace {

const QRegularExpression& uploadPath() {
    static const QRegularExpression pattern(QStringLiteral("^/api/v1/uploads/(u[A-Za-z0-9_-]{1,64})$"));
    return pattern;
}

} // namespace

DkDriveApi::DkDriveApi(DkServiceContext& ctx)
    : m_ctx(ctx)
    , m_files(ctx)
    , m_browse(ctx, m_files)
    , m_download(ctx)
    , m_uploads(ctx, m_files) {}

bool DkDriveApi::handle(DkHttpRequest& request, DkHttpResponse& response) {
    static const QRegularExpression filePath(QStringLiteral("^/api/v1/files/(\\d{1,18})(/content)?$"));
    const QString& p = request.path;
    const auto fileMatch = filePath.match(p);
    const auto uploadMatch = uploadPath().match(p);
    if (p != "/api/v1/groups" && p != "/api/v1/files" && p != "/api/v1/folders" && p != "/api/v1/uploads" &&
        !fileMatch.hasMatch() && !uploadMatch.hasMatch() && !p.startsWith("/api/v1/files/") &&
        !p.startsWith("/api/v1/uploads/"))
        return false;

    if ((p.startsWith("/api/v1/files/") && !fileMatch.hasMatch()) ||
        (p.startsWith("/api/v1/uploads/") && !uploadMatch.hasMatch())) {
        response.setError(404, "NotFound", QStringLiteral("no such item"));
        return true;
    }
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0) {
        response.closeAfter = !request.bodyConsumed();
        return true;
    }
    if (p == "/api/v1/groups") {
        if (method(request, response, {"GET"}))
            m_browse.groups(user, response);
    } else if (p == "/api/v1/files") {
        if (method(request, response, {"GET"}))
            m_browse.list(user, request, response);
    } else if (p == "/api/v1/folders") {
        if (method(request, response, {"POST"}))
            m_browse.createFolder(user, request, response);
    } else if (p == "/api/v1/uploads") {
        if (method(request, response, {"POST"}))
            m_uploads.startUpload(user, request, response);
    } else if (fileMatch.hasMatch()) {
        const qint64 id = fileMatch.captured(1).toLongLong();
        if (!method(request, response, {"GET"}))
            return true;
        if (fileMatch.captured(2).isEmpty())
            m_browse.fileInfo(user, id, request, response);
        else
            m_download.content(user, id, request, response);
    } else if (uploadMatch.hasMatch()) {
        const QString id = uploadMatch.captured(1);
        if (!method(request, response, {"GET", "PUT", "DELETE"}))
            return true;
        if (request.method == "PUT") // bodies of uploads go to openBody's sink instead
            response.setError(500, "unKnownError", QStringLiteral("upload body not streamed"));
        else if (request.method == "DELETE")
            m_uploads.cancelUpload(user, id, response);
        else
            m_uploads.uploadState(user, id, request, response);
    }
    if (!request.bodyConsumed())
        response.closeAfter = true;
    return true;
}

std::unique_ptr<DkHttpBodySink> DkDriveApi::openBody(DkHttpRequest& request, DkHttpResponse& response) {
    if (request.method != "PUT")
        return nullptr;
    const auto m = uploadPath().match(request.path);
    if (!m.hasMatch())
        return nullptr;
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0)
        return nullptr;
    return m_uploads.openBody(user, m.captured(1), request, response);
}

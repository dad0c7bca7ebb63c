#include "dkpages.h"

#include "dkapicheck.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QByteArray pagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'self'";

QByteArray typeOf(const QString& path) {
    if (path.endsWith(".html"))
        return "text/html; charset=utf-8";
    if (path.endsWith(".css"))
        return "text/css; charset=utf-8";
    if (path.endsWith(".js"))
        return "text/javascript; charset=utf-8";
    if (path.endsWith(".png"))
        return "image/png";
    if (path.endsWith(".svg"))
        return "image/svg+xml";
    if (path.endsWith(".txt"))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

} // namespace

DkPages::DkPages(DkServiceContext& ctx)
    : m_ctx(ctx) {}

bool DkPages::handle(DkHttpRequest& request, DkHttpResponse& response) {
    static const QHash<QString, QString> pages = {
        {"/", "home.html"},
        {"/usercenter/apps", "usercenter.html"},
        {"/vcl_svr/static/zebpay", "pay.html"},
        {"/v1/qrcodelogin", "qrlogin.html"},
        {"/v1/accountlogin", "accountlogin.html"},
        {"/v1/oauth/qq", "oauth.html"},
        {"/v1/oauth/dingtalk", "oauth.html"},
        {"/v1/secondcheck", "secondcheck.html"},
    };
    static const QRegularExpression docPath(QStringLiteral("^/doc/\\d{1,18}$"));
    static const QRegularExpression iconPath(QStringLiteral("^/static/icons/([a-z0-9]{1,16})\\.png$"));
    static const QRegularExpression avatarPath(QStringLiteral("^/api/v1/avatars/(\\d{1,18})\\.png$"));
    const QString& p = request.path;
    response.headOnly = request.method == "HEAD";

    QString file = pages.value(p);
    if (file.isEmpty() && docPath.match(p).hasMatch())
        file = QStringLiteral("doc.html");
    if (!file.isEmpty() || p == "/robots.txt" || p.startsWith("/static/") || avatarPath.match(p).hasMatch()) {
        if (!DkApiCheck::method(request, response, {"GET"}))
            return true;
    }
    if (!file.isEmpty()) {
        if (!sendStatic(file, request, response))
            response.setBody(500, "text/plain; charset=utf-8", "page missing\n");
        response.setHeader("X-Frame-Options", "SAMEORIGIN");
        // Only the service's own scripts and style sheets run in its pages: no inline script,
        // no style attribute, nothing from another origin.
        response.setHeader("Content-Security-Policy", pagePolicy);
        response.setHeader("X-Content-Type-Options", "nosniff");
        return true;
    }
    if (p == "/robots.txt") {
        response.setBody(200, "text/plain; charset=utf-8", "User-agent: *\nDisallow: /api/\n");
        return true;
    }
    if (const auto m = iconPath.match(p); m.hasMatch()) {
        response.setBody(200, "image/png", m_pictures.kindIcon(m.captured(1)));
        response.setHeader("Cache-Control", "max-age=86400");
        return true;
    }
    if (const auto m = avatarPath.match(p); m.hasMatch()) {
        sendAvatar(m.captured(1).toLongLong(), response);
        return true;
    }
    if (p.startsWith("/static/")) {
        if (!sendStatic(p.mid(1), request, response))
            response.setError(404, "NotFound", QStringLiteral("no such file"));
        return true;
    }
    return false;
}

bool DkPages::sendStatic(const QString& relative, DkHttpRequest& request, DkHttpResponse& response) {
    Q_UNUSED(request);
    // Only plain names below the page folder: no empty, dot or dot-dot segments, no backslashes.
    const QStringList parts = relative.split('/');
    for (const QString& part : parts) {
        if (part.isEmpty() || part == "." || part == ".." || part.contains('\\') || part.startsWith('.'))
            return false;
    }
    const QString root = QFileInfo(m_ctx.wwwDir).canonicalFilePath();
    const QFileInfo info(QDir(root).filePath(relative));
    const QString canonical = info.canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty() || !canonical.startsWith(root + '/') || !info.isFile())
        return false;
    response.setFile(200, typeOf(canonical), canonical, 0, info.size());
    response.setHeader("Cache-Control", "no-cache");
    return true;
}

void DkPages::sendAvatar(qint64 userId, DkHttpResponse& response) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT display_name, avatar FROM users WHERE id = ?", {userId}, &rows);
    if (rows.isEmpty())
        return response.setError(404, "NotFound", QStringLiteral("no such user"));
    const QString blob = rows[0][1].toString();
    const QFileInfo stored(blob.isEmpty() ? QString() : m_ctx.store.blobPath(blob));
    if (stored.isFile())
        response.setFile(200, "image/png", stored.filePath(), 0, stored.size());
    else
        response.setBody(200, "image/png", DkPictures::avatar(userId, rows[0][0].toString()));
    response.setHeader("Cache-Control", "max-age=3600");
}

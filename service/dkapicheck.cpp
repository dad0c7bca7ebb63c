#include "dkapicheck.h"

#include "dkapi.h"
#include "dkservicecontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>

namespace DkApiCheck {

namespace {

/** Every string and member name of value is well-formed UTF-16 (the JSON parser keeps "\\ud800" as it is). */
bool isWellFormedJson(const QJsonValue& value) {
    if (value.isString())
        return DkApi::isWellFormed(value.toString());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [](const QJsonValue& v) { return isWellFormedJson(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!DkApi::isWellFormed(it.key()) || !isWellFormedJson(it.value()))
                return false;
        }
    }
    return true;
}

} // namespace

bool method(const DkHttpRequest& request, DkHttpResponse& response,
            std::initializer_list<const char*> methods) {
    QList<QByteArray> allowed;
    for (const char* m : methods) {
        allowed.append(m);
        if (qstrcmp(m, "GET") == 0)
            allowed.append("HEAD");
    }
    if (allowed.contains(request.method))
        return true;
    response.setError(405, "MethodNotAllowed", QStringLiteral("method not allowed"));
    response.setHeader("Allow", allowed.join(", "));
    return false;
}

bool readJson(DkHttpRequest& request, DkHttpResponse& response, QJsonObject& out) {
    if (request.contentLength > DkServiceContext::maxJsonBody) {
        response.setError(413, "BodyTooLarge", QStringLiteral("request body larger than 64 KiB"));
        response.closeAfter = true;
        return false;
    }
    QByteArray body;
    if (!request.readBody(DkServiceContext::maxJsonBody, body)) {
        response.setError(400, "BadRequest", QStringLiteral("request body incomplete"));
        response.closeAfter = true;
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        response.setError(400, "BadRequest", QStringLiteral("body is not a JSON object"));
        return false;
    }
    if (!isWellFormedJson(doc.object())) {
        response.setError(400, "BadRequest", QStringLiteral("text with a lone surrogate"));
        return false;
    }
    out = doc.object();
    return true;
}

QString text(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        qint64 n = 0;
        return toInt64(v.toDouble(), n) ? QString::number(n) : QString();
    }
    return QString();
}

bool requireText(const QJsonObject& object, const char* key, DkHttpResponse& response, QString& out) {
    out = text(object, QLatin1String(key));
    if (!out.isEmpty())
        return true;
    response.setError(400, "BadRequest", QStringLiteral("%1 missing").arg(QLatin1String(key)));
    return false;
}

bool readIdentity(const QJsonObject& object, DkHttpResponse& response, QString& out) {
    out = object.value("identity").toString(); // text only: a number is no identity
    if (DkApi::isValidIdentity(out))
        return true;
    response.setError(400, "BadRequest", QStringLiteral("identity missing or malformed"));
    return false;
}

bool toId(const QString& text, qint64& out) {
    if (text.isEmpty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
        return false;
    out = text.toLongLong();
    return true;
}

bool readId(const QJsonObject& object, const char* key, DkHttpResponse& response, qint64& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    qint64 id = -1;
    if ((value.isString() && toId(value.toString(), id)) ||
        (value.isDouble() && toInt64(value.toDouble(), id) && id >= 0)) {
        out = id;
        return true;
    }
    response.setError(400, "BadRequest", QStringLiteral("%1 is not an id").arg(QLatin1String(key)));
    return false;
}

bool queryId(const DkHttpRequest& request, const QString& key, qint64& out) {
    return toId(request.queryValue(key), out);
}

bool queryNumber(const DkHttpRequest& request, const QString& key, qint64& out) {
    bool ok = false;
    out = request.queryValue(key).toLongLong(&ok);
    return ok;
}

bool toInt64(double value, qint64& out) {
    // Only whole numbers inside the 64-bit range convert; anything else (1e300, 1e20, NaN, 2.5) does not.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!(value > -limit && value < limit) || value != double(qint64(value)))
        return false;
    out = qint64(value);
    return true;
}

QString sessionId(const DkHttpRequest& request) {
    QString sid = QString::fromLatin1(request.header("x-zeb-session"));
    if (sid.isEmpty()) {
        const QList<QByteArray> cookies = request.header("cookie").split(';');
        for (const QByteArray& c : cookies) {
            const QByteArray item = c.trimmed();
            if (item.startsWith("zeb_sid="))
                sid = QString::fromLatin1(item.mid(8));
        }
    }
    return sid;
}

qint64 sessionUser(DkServiceContext& ctx, const DkHttpRequest& request, DkHttpResponse& response) {
    const QString sid = sessionId(request);
    qint64 user = 0;
    if (!sid.isEmpty()) {
        const QString hash = DkApi::hashToken(sid);
        const qint64 t = DkApi::now();
        quint64 generation = 0;
        user = ctx.cachedSessionUser(hash, t, generation);
        QList<DkServiceStore::Row> rows;
        if (user == 0 &&
            ctx.store.exec("SELECT user_id, expires FROM sessions WHERE id_hash = ? AND expires > ?",
                           {hash, t}, &rows) &&
            !rows.isEmpty()) {
            user = rows[0][0].toLongLong();
            ctx.cacheSession(hash, user, rows[0][1].toLongLong(), generation);
        }
    }
    if (user == 0)
        response.setError(401, "userNotLogin", QStringLiteral("请重新登录"));
    return user;
}

qint64 readSignedInJson(DkServiceContext& ctx, DkHttpRequest& request, DkHttpResponse& response,
                        QJsonObject& body) {
    return readJson(request, response, body) ? sessionUser(ctx, request, response) : 0;
}

void storeFailed(DkServiceContext& ctx, DkHttpResponse& response, const QJsonObject& data) {
    if (ctx.store.lastFailureWasFull())
        response.setError(507, "unKnownError", QStringLiteral("storage full"), data);
    else
        response.setError(500, "unKnownError", QStringLiteral("cannot store the change"), data);
}

void rateLimited(DkHttpResponse& response) {
    response.setError(429, "apiRateLimitExceede", QStringLiteral("您的操作频率过快，请稍后重试"));
}

} // namespace DkApiCheck

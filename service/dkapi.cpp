#include "dkapi.h"

#include "dkservicecontext.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace DkApi {

qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

QString randomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    for (int i = (bytes / 4) * 4; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString hashToken(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString hashSecret(const QString& secret, const QString& salt) {
    return QString::fromLatin1(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(),
                                                                  salt.toUtf8(), 20000, 32)
                                   .toHex());
}

namespace {

/** Every string and member name of value is well-formed UTF-16 (the JSON parser keeps "\\ud800" as it is). */
bool isWellFormedJson(const QJsonValue& value) {
    if (value.isString())
        return isWellFormed(value.toString());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [](const QJsonValue& v) { return isWellFormedJson(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!isWellFormed(it.key()) || !isWellFormedJson(it.value()))
                return false;
        }
    }
    return true;
}

} // namespace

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

bool toInt64(double value, qint64& out) {
    // Only whole numbers inside the 64-bit range convert; anything else (1e300, 1e20, NaN, 2.5) does not.
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!(value > -limit && value < limit) || value != double(qint64(value)))
        return false;
    out = qint64(value);
    return true;
}

void storeFailed(DkServiceContext& ctx, DkHttpResponse& response, const QJsonObject& data) {
    if (ctx.store.lastFailureWasFull())
        response.setError(507, "unKnownError", QStringLiteral("storage full"), data);
    else
        response.setError(500, "unKnownError", QStringLiteral("cannot store the change"), data);
}

qint64 sessionUser(DkServiceContext& ctx, const DkHttpRequest& request, DkHttpResponse& response) {
    QString sid = QString::fromLatin1(request.header("x-zeb-session"));
    if (sid.isEmpty()) {
        const QList<QByteArray> cookies = request.header("cookie").split(';');
        for (const QByteArray& c : cookies) {
            const QByteArray item = c.trimmed();
            if (item.startsWith("zeb_sid="))
                sid = QString::fromLatin1(item.mid(8));
        }
    }
    qint64 user = 0;
    if (!sid.isEmpty()) {
        const QString hash = hashToken(sid);
        const qint64 t = now();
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

bool isWellFormed(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return false;
    }
    return true;
}

QString leftChars(const QString& text, int count) {
    if (count >= text.size())
        return text;
    if (count > 0 && text.at(count - 1).isHighSurrogate())
        --count; // never half of a pair
    return text.left(std::max(count, 0));
}

bool isValidFileName(const QString& name) {
    if (name.isEmpty() || name == "." || name == ".." || name.toUtf8().size() > 255 || !isWellFormed(name))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (c == '/' || c == '\\' || u < 0x20 || (u >= 0x7f && u < 0xa0))
            return false;
        // Bidirectional controls make a name show as something else ("exe.txt" for "txt.exe").
        if (u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) ||
            (u >= 0x2066 && u <= 0x2069))
            return false;
    }
    return true;
}

bool isValidIdentity(const QString& identity) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.@-]{1,64}$"));
    return pattern.match(identity).hasMatch();
}

QString kindOfName(const QString& name) {
    static const QList<QPair<QString, QStringList>> table = {
        {"word", {"doc", "docx", "zeb", "zbt", "dotx", "dot", "rtf", "xml", "docm", "dotm", "zdoc"}},
        {"txt", {"txt", "log"}},
        {"excel",
         {"xls", "zc", "xlsx", "zct", "xlsm", "xlsb", "csv", "xlam", "xltx", "xltm", "xlt", "xla", "xlw",
          "odc", "uxdc", "dbf", "prn", "zxls"}},
        {"ppt", {"ppt", "pptx", "pptm", "ppsx", "ppsm", "pps", "potx", "potm", "pot", "zpt", "zpss"}},
        {"pom", {"pom"}},
        {"pdf", {"pdf"}},
        {"pof", {"pof"}},
        {"pic", {"jpg", "png", "jpeg", "bmp", "svg", "gif"}},
        {"h5", {"h5"}},
        {"zip", {"zip", "rar", "7z", "tar", "iso", "cab", "gz", "z", "jar", "ace"}},
        {"note", {"note"}},
    };
    const QString suffix = QFileInfo(name).suffix().toLower();
    for (const auto& entry : table) {
        if (entry.second.contains(suffix))
            return entry.first;
    }
    return QStringLiteral("other");
}

QByteArray mimeOfName(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    static const QHash<QString, QByteArray> table = {
        {"txt", "text/plain; charset=utf-8"},
        {"log", "text/plain; charset=utf-8"},
        {"csv", "text/csv; charset=utf-8"},
        {"note", "text/plain; charset=utf-8"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"h5", "application/octet-stream"},
    };
    return table.value(suffix, "application/octet-stream");
}

} // namespace DkApi

#include "dkredaction.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace DkAllCommon {

namespace {

const QString kRemoved = QStringLiteral("<removed>");

// The names, as a pattern; "x-zeb-session" and "zeb_sid" are the service's own.
const char kSecretNames[] = "ssid|sid|session|session_?id|zeb_sid|x-zeb-session|password|passwd|pwd|passcode|"
                            "token|access_?token|refresh_?token|rand_?code|ticket|secret|cookie|set-cookie|"
                            "authorization";

} // namespace

bool isSecretName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^(?:%1)$").arg(QLatin1String(kSecretNames)),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

QString redactSecrets(const QString& text) {
    // A name, then = or : (with optional quotes and blanks), then the value up to the
    // next quote, blank or separator; a cookie or authorisation header loses the rest of its line.
    static const QRegularExpression header(
        QStringLiteral("(?<![\\w-])(cookie|set-cookie|authorization)(\\s*:\\s*)[^\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pair(
        QStringLiteral("(?<![\\w-])(%1)([\"']?\\s*[:=]\\s*[\"']?)([^\"'\\s&;,}\\]]+)")
            .arg(QLatin1String(kSecretNames)),
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(header, QStringLiteral("\\1\\2") + kRemoved);
    result.replace(pair, QStringLiteral("\\1\\2") + kRemoved);
    return result;
}

QJsonValue redactSecrets(const QJsonValue& value) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isSecretName(it.key()) ? QJsonValue(kRemoved) : redactSecrets(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = redactSecrets(QJsonValue(*it));
        return array;
    }
    if (value.isString())
        return redactSecrets(value.toString());
    return value;
}

} // namespace DkAllCommon

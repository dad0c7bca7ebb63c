#include "dkquery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

namespace DkCef {

namespace {

// Text that the page controls, made safe for one log line: printable ASCII only, cut short.
QString loggable(const QString& text) {
    constexpr qsizetype maxLength = 64;
    QString out;
    for (const QChar c : text.left(maxLength))
        out += (c.unicode() >= 0x20 && c.unicode() < 0x7f) ? c : QChar(u'?');
    if (text.size() > maxLength)
        out += QStringLiteral("...");
    return out;
}

qsizetype valueSize(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().size();
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).size();
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).size();
    default:
        return 0;
    }
}

struct Payload {
    QString text;
    QString reason;
};

// The text strictly between the first and the last occurrence of quote.
Payload betweenQuotes(const QString& request, QChar quote) {
    const qsizetype first = request.indexOf(quote);
    const qsizetype last = request.lastIndexOf(quote);
    if (first < 0)
        return {QString(), QStringLiteral("no quoted payload")};
    if (first == 0)
        return {QString(), QStringLiteral("quote at the start")};
    if (last <= first)
        return {QString(), QStringLiteral("unterminated quote")};
    return {request.mid(first + 1, last - first - 1), QString()};
}

Payload findPayload(const QString& request) {
    const qsizetype openBrace = request.indexOf(u'{');
    const qsizetype closeBrace = request.lastIndexOf(u'}');
    if (openBrace >= 0 && closeBrace >= 0) {
        if (openBrace >= 2) {
            if (openBrace > closeBrace)
                return {QString(), QStringLiteral("braces in the wrong order")};
            return {request.mid(openBrace, closeBrace - openBrace + 1), QString()};
        }
        if (openBrace == 1)
            return {QString(), QStringLiteral("brace right after the first character")};
        return betweenQuotes(request, u'\'');
    }
    return betweenQuotes(request, request.contains(u'"') ? u'"' : u'\'');
}

} // namespace

DkQuery DkQuery::ignored(const QString& reason, qsizetype size) {
    DkQuery query;
    query.m_reason = reason;
    query.m_size = size;
    return query;
}

DkQuery DkQuery::parse(const QString& request) {
    const qsizetype size = request.size();
    const qsizetype paren = request.indexOf(u'(');
    if (paren < 0)
        return ignored(QStringLiteral("no opening parenthesis"), size);
    if (paren == 0)
        return ignored(QStringLiteral("no name before the parenthesis"), size);

    const Payload payload = findPayload(request);
    if (!payload.reason.isEmpty())
        return ignored(payload.reason, size);

    const QByteArray bytes = payload.text.toUtf8();
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        document = QJsonDocument::fromJson(QByteArray::fromBase64(bytes), &error);
    if (error.error != QJsonParseError::NoError)
        return ignored(QStringLiteral("payload is neither JSON nor Base64 of JSON"), size);
    if (!document.isObject())
        return ignored(QStringLiteral("payload is not a JSON object"), size);

    DkQuery query;
    query.m_object = document.object();
    query.m_method = query.m_object.value(QLatin1String("method")).toString();
    query.m_size = size;
    return query;
}

QString DkQuery::logSummary() const {
    if (!isValid())
        return QStringLiteral("cefQuery ignored (%1): %2 chars").arg(m_reason).arg(m_size);
    QStringList members;
    for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it) {
        if (it.key() != QLatin1String("method"))
            members << QStringLiteral("%1:%2").arg(loggable(it.key())).arg(valueSize(it.value()));
    }
    return QStringLiteral("cefQuery %1: %2 chars [%3]")
        .arg(loggable(m_method))
        .arg(m_size)
        .arg(members.join(QStringLiteral(", ")));
}

} // namespace DkCef

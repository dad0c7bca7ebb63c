#include "dktransferrules.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace DkCore {

QString DkTransferRules::partialFileName(const QString& fileId) {
    return QStringLiteral(".zebdocs-%1.part").arg(fileId);
}

int DkTransferRules::retryDelayMs(int failures) {
    constexpr int kFirst = 1000;
    constexpr int kMost = 30000;
    if (failures <= 1)
        return kFirst;
    if (failures > 6)
        return kMost;
    return qMin(kMost, kFirst << (failures - 1));
}

bool DkTransferRules::isTransientStatus(int status) {
    return status == 0 || status == 408 || status == 429 || status >= 500;
}

bool DkTransferRules::parseContentRange(const QByteArray& value, qint64& start, qint64& end, qint64& size) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*bytes\\s+(\\d{1,18})-(\\d{1,18})/(\\d{1,18})\\s*$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(value));
    if (!match.hasMatch())
        return false;
    start = match.captured(1).toLongLong();
    end = match.captured(2).toLongLong();
    size = match.captured(3).toLongLong();
    return start <= end && end < size;
}

QString DkTransferRules::stateText(QJsonObject fields, const QString& state, const QString& errCode,
                                   const QString& errMsg, bool retrying, qint64 retryAt) {
    fields.insert(QStringLiteral("state"), state);
    fields.insert(QStringLiteral("errCode"), errCode);
    fields.insert(QStringLiteral("errMsg"), errMsg);
    if (state == QLatin1String("failed")) {
        fields.insert(QStringLiteral("retrying"), retrying);
        if (retrying)
            fields.insert(QStringLiteral("retryAt"), retryAt);
    }
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

int DkTransferRules::umaskFromStatus(const QByteArray& status) {
    static const QRegularExpression line(
        QStringLiteral("(?:^|\\n)Umask:[ \\t]*([0-7]{1,4})[ \\t]*(?:\\n|$)"));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status));
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toInt(nullptr, 8) & 0777;
}

} // namespace DkCore

#include "dkclientdescription.h"

#include "dkclientidentity.h"
#include "dkhdidmanager.h"
#include "dkosinfo.h"

#include <mutex>

namespace DkAllCommon {

QString descriptionField(const QString& text) {
    QString field = text;
    for (const QChar c : {QLatin1Char(':'), QLatin1Char(';'), QLatin1Char('/'), QLatin1Char(' ')})
        field.replace(c, QLatin1Char('-'));
    return field;
}

QByteArray hostNameCode(const QByteArray& hostName) {
    return hostName.toBase64(QByteArray::Base64UrlEncoding);
}

QString composeClientDescription(const QString& productId, const QString& clientVersion,
                                 const QString& systemDescription, const QString& deviceId,
                                 const QByteArray& hostName) {
    return QStringLiteral("ZEBUA/1.0 (") + descriptionField(productId) + QLatin1Char(':') +
           descriptionField(clientVersion) + QLatin1Char(';') + QStringLiteral("windows:") +
           descriptionField(systemDescription) + QLatin1Char(';') + descriptionField(deviceId) +
           QLatin1Char(':') + QString::fromLatin1(hostNameCode(hostName)) + QLatin1Char(')');
}

QString getClientDescription() {
    return composeClientDescription(QString::fromUtf8(getProductId()), QString::fromUtf8(getClientVersion()),
                                    QString::fromUtf8(getWindowsDescription()),
                                    QString::fromUtf8(getDeviceId()), getHostName());
}

QString getClientDescriptionBase64() {
    return QString::fromLatin1(getClientDescription().toUtf8().toBase64());
}

QByteArray getProductId() {
    return QByteArrayLiteral("pc_zebdocs");
}

QByteArray getWindowsDescription() {
    const QString pretty = DkOs::osReleasePrettyName(QStringLiteral("/"));
    return pretty.isEmpty() ? QByteArrayLiteral("Unknown") : pretty.toUtf8();
}

QByteArray getHostName() {
    static std::mutex mutex;
    static QByteArray stored;
    std::lock_guard<std::mutex> guard(mutex);
    if (!stored.isEmpty())
        return stored;
    QByteArray name;
    if (!DkOs::hostName(name))
        return QByteArray();
    stored = name.left(1023);
    return stored;
}

} // namespace DkAllCommon

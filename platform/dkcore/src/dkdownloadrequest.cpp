#include "dkdownloadrequest.h"

#include "dkapi.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace DkCore {

bool DkDownloadRequest::parse(const QString& record, const QString& dir, DkDownloadRequest& out,
                              QString& why) {
    const QJsonObject object = QJsonDocument::fromJson(record.toUtf8()).object();
    out.fileId = DkApi::fieldText(object, "fileId");
    out.groupId = DkApi::fieldText(object, "groupId");
    out.fileName = object.value(QLatin1String("fileName")).toString();
    const QJsonValue size = object.value(QLatin1String("fileSize"));
    out.fileSize = size.isDouble() ? size.toInteger(-1) : -1;
    out.historyId = DkApi::fieldText(object, "historyId");
    out.saveDir = QDir::cleanPath(dir);
    if (!DkApi::isId(out.fileId)) {
        why = QStringLiteral("no valid fileId");
        return false;
    }
    if (!out.historyId.isEmpty() && !DkApi::isId(out.historyId)) {
        why = QStringLiteral("invalid historyId");
        return false;
    }
    return true;
}

} // namespace DkCore

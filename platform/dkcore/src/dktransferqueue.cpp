#include "dktransferqueue.h"

#include "dkapi.h"
#include "dkfolders.h"
#include "dklog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <stdexcept>

namespace DkCore {

namespace {

constexpr int kVersion = 1;
constexpr qint64 kMaxFile = 64 * 1024 * 1024;

} // namespace

QString DkTransferQueue::pathFor(const QString& userId) {
    if (!DkApi::isId(userId))
        return {};
    try {
        const QString folder = DkAllCommon::getRootSubFolder(QStringLiteral("users")) + userId;
        if (!QFileInfo(folder).isDir() && !DkAllCommon::makePrivatePath(folder))
            return {};
        return folder + QStringLiteral("/transfers.json");
    } catch (const std::exception&) {
        return {};
    }
}

DkTransferQueue::DkTransferQueue(QString path)
    : m_path(std::move(path)) {}

bool DkTransferQueue::load(QList<QJsonObject>& transfers, QStringList& discards) const {
    transfers.clear();
    discards.clear();
    if (m_path.isEmpty())
        return true;
    QFile file(m_path);
    if (!file.exists())
        return true;
    QJsonParseError error{};
    QJsonDocument document;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxFile)
        document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(QLatin1String("version")).toInt() != kVersion) {
        file.close();
        DkAllCommon::writeLog(QStringLiteral("transfers: the queue file is unreadable, moved aside"));
        QFile::remove(m_path + QStringLiteral(".bad"));
        QFile::rename(m_path, m_path + QStringLiteral(".bad"));
        return false;
    }
    for (const QJsonValue& value : root.value(QLatin1String("transfers")).toArray()) {
        if (value.isObject())
            transfers.append(value.toObject());
    }
    for (const QJsonValue& value : root.value(QLatin1String("discards")).toArray()) {
        if (value.isString())
            discards.append(value.toString());
    }
    return true;
}

bool DkTransferQueue::save(const QList<QJsonObject>& transfers, const QStringList& discards) const {
    if (m_path.isEmpty())
        return false;
    if (transfers.isEmpty() && discards.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path)) {
            DkAllCommon::writeLog(QStringLiteral("transfers: cannot remove the empty queue file"));
            return false;
        }
        return true;
    }
    QJsonArray list;
    for (const QJsonObject& transfer : transfers)
        list.append(transfer);
    QJsonObject root;
    root.insert(QStringLiteral("version"), kVersion);
    root.insert(QStringLiteral("transfers"), list);
    root.insert(QStringLiteral("discards"), QJsonArray::fromStringList(discards));
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        DkAllCommon::writeLog(QStringLiteral("transfers: cannot write the queue: ") + file.errorString());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        DkAllCommon::writeLog(QStringLiteral("transfers: cannot write the queue: ") + file.errorString());
        return false;
    }
    return true;
}

} // namespace DkCore

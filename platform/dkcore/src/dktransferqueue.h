#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace DkCore {

/**
 * The transfers of one user that are not finished, kept in
 * "<root>/users/<userid>/transfers.json" so that they continue in a later process.
 * The file holds what a transfer needs to go on (ids, local paths, the download's
 * validator, the service's upload id) and never the session. It is replaced as a whole
 * (QSaveFile), readable by the user only. An unreadable file is moved aside to
 * "transfers.json.bad" and the queue starts empty.
 */
class DkTransferQueue final {
public:
    /** The queue file of userId, or empty when the id is not one of the service's ids or there is no root
     * folder. */
    static QString pathFor(const QString& userId);

    explicit DkTransferQueue(QString path = {});

    const QString& path() const { return m_path; }

    /** The transfers and the upload ids still to drop on the service; false when the file was unreadable. */
    bool load(QList<QJsonObject>& transfers, QStringList& discards) const;
    /** Writes the queue; an empty queue removes the file. */
    bool save(const QList<QJsonObject>& transfers, const QStringList& discards) const;

private:
    QString m_path;
};

} // namespace DkCore

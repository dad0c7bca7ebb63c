/*
 * Works on the rows of groups, folders and files, and ties each file row to a blob in the store.
 * Ownership hangs on the group: a file or folder belongs to the user who owns its group, and
 * parent 0 stands for the group's root. addFile is the one place where disk and database change
 * together; it hashes the content, moves it into the store and then writes the record in a
 * transaction, picking the name with freeName, and it undoes the move when the record fails.
 */
#include "dkdrivefiles.h"

#include "dkapicheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

using namespace DkApi;
using namespace DkApiCheck;

namespace {

// Reads the file through the hash piece by piece, so its size does not matter for memory. An empty
// result means it could not be opened, which addFile takes as a failure.
QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

DkDriveFiles::DkDriveFiles(DkServiceContext& ctx)
    : m_ctx(ctx) {}

bool DkDriveFiles::ownsGroup(qint64 user, qint64 groupId) {
    return m_ctx.store.value("SELECT COUNT(*) FROM groups WHERE id = ? AND owner_id = ?", {groupId, user})
               .toLongLong() > 0;
}

bool DkDriveFiles::isFolder(qint64 groupId, qint64 parentId) {
    // The root has no row of its own, so 0 passes without a query. Any other parent must be a
    // folder of this same group, which keeps an id from another group out.
    return parentId == 0 ||
           m_ctx.store
                   .value("SELECT COUNT(*) FROM files WHERE id = ? AND group_id = ? AND ftype = 'folder'",
                          {parentId, groupId})
                   .toLongLong() > 0;
}

// A group of another user and a folder that does not exist get the same 404, so the answer does
// not tell which ids are in use.
bool DkDriveFiles::findFolder(qint64 user, qint64 groupId, qint64 parentId, DkHttpResponse& response) {
    if (ownsGroup(user, groupId) && isFolder(groupId, parentId))
        return true;
    response.setError(404, "NotFound", QStringLiteral("no such folder"));
    return false;
}

bool DkDriveFiles::readPlace(DkHttpRequest& request, DkHttpResponse& response, const char* nameKey,
                             QJsonObject& body, Place& place) {
    // Left out, the parent is the group's root.
    if (!readJson(request, response, body) || !readId(body, "groupid", response, place.group) ||
        (body.contains("parentid") && !readId(body, "parentid", response, place.parent)))
        return false;
    place.name = body.value(QLatin1String(nameKey)).toString(); // a name is text, never a number
    if (isValidFileName(place.name))
        return true;
    response.setError(400, "InvalidFileName", QStringLiteral("文件名无效"));
    return false;
}

// Joins the file to its group because the file row holds no owner; with no matching row the value
// converts to 0.
qint64 DkDriveFiles::fileOfUser(qint64 user, qint64 fileId) {
    return m_ctx.store
        .value(
            "SELECT f.id FROM files f JOIN groups g ON g.id = f.group_id WHERE f.id = ? AND g.owner_id = ?",
            {fileId, user})
        .toLongLong();
}

QJsonObject DkDriveFiles::item(qint64 fileId, const DkHttpRequest& request) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec(
        "SELECT id, group_id, parent_id, name, ftype, size, kind, history_id, sha256, mtime FROM files "
        "WHERE id = ?",
        {fileId}, &rows);
    if (rows.isEmpty())
        return {};
    const auto& r = rows[0];
    const bool folder = r[4].toString() == "folder";
    // Ids go out as strings because a reader that keeps JSON numbers as doubles loses exactness
    // above 2^53; size and mtime stay numbers.
    QJsonObject o{
        {"id", QString::number(r[0].toLongLong())},
        {"groupid", QString::number(r[1].toLongLong())},
        {"parentid", QString::number(r[2].toLongLong())},
        {"fname", r[3].toString()},
        {"fsize", r[5].toLongLong()},
        {"ftype", r[4].toString()},
        {"kind", r[6].toString()},
        {"historyid", QString::number(r[7].toLongLong())},
        {"mtime", r[9].toLongLong()},
        {"url", folder
                    ? QString()
                    : m_ctx.originOf(request) +
                          QStringLiteral("/doc/%1?icontype=%2").arg(r[0].toLongLong()).arg(r[6].toString())}};
    if (!folder)
        o.insert("sha256", r[8].toString());
    return o;
}

QString DkDriveFiles::freeName(qint64 groupId, qint64 parentId, const QString& name) {
    const auto taken = [&](const QString& candidate) {
        return m_ctx.store
                   .value("SELECT COUNT(*) FROM files WHERE group_id = ? AND parent_id = ? AND name = ?",
                          {groupId, parentId, candidate})
                   .toLongLong() > 0;
    };
    if (!taken(name))
        return name;
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // Only the last suffix is set apart: "a.tar.gz" gives the base "a.tar" and later "a.tar
    // (1).gz". A name such as ".txt" has nothing before its suffix, so it is kept whole and
    // becomes ".txt (1)".
    const QString base = suffix.isEmpty() || info.completeBaseName().isEmpty()
                             ? name
                             : name.left(name.size() - suffix.size() - 1);
    for (int n = 1;; ++n) {
        // The base gives way, a character at a time, so that the name stays within 255 bytes.
        QString stem = base;
        QString candidate;
        // The limit counts UTF-8 bytes, not characters. A 255-byte ASCII name ending in ".txt" has
        // a stem of 251; " (1)" adds 4 bytes, so the stem shrinks to 247. An empty stem ends the
        // loop even if the suffix alone is too long.
        for (;;) {
            candidate = suffix.isEmpty() || base == name
                            ? QStringLiteral("%1 (%2)").arg(stem).arg(n)
                            : QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(suffix);
            if (candidate.toUtf8().size() <= 255 || stem.isEmpty())
                break;
            stem = leftChars(stem, int(stem.size()) - 1);
        }
        if (!taken(candidate))
            return candidate;
    }
}

qint64 DkDriveFiles::addFile(qint64 groupId, qint64 parentId, const QString& name, const QString& sourcePath,
                             QString& error, const QString& uploadId) {
    // Hash and size are taken while the content is still at sourcePath; after the rename that path
    // is gone.
    const QString hash = sha256Of(sourcePath);
    const qint64 size = QFileInfo(sourcePath).size();
    const QString blob = QStringLiteral("b") + randomToken(16);
    if (hash.isEmpty() || !QFile::rename(sourcePath, m_ctx.store.blobPath(blob))) {
        error = QStringLiteral("cannot move the content into the store");
        return 0;
    }
    qint64 id = 0;
    const bool ok = m_ctx.store.transaction(
        [&] {
            // The name is chosen inside the transaction, together with the insert that takes it.
            // The kind is then derived from the name in use, not from the one asked for.
            const QString used = freeName(groupId, parentId, name);
            id = m_ctx.store.insert(
                "INSERT INTO files (group_id, parent_id, name, ftype, size, kind, blob, sha256, mtime) "
                "VALUES (?, ?, ?, 'file', ?, ?, ?, ?, ?)",
                {groupId, parentId, used, size, kindOfName(used), blob, hash, now()});
            // The history id is built from the row id, which exists only after the insert: row 42
            // gets 42001. Each update must report exactly 1, so an uploadId without a row fails
            // the whole step and the blob is moved back.
            return id > 0 &&
                   m_ctx.store.update("UPDATE files SET history_id = ? WHERE id = ?", {id * 1000 + 1, id}) ==
                       1 &&
                   (uploadId.isEmpty() ||
                    m_ctx.store.update(
                        "UPDATE uploads SET done = 1, file_id = ?, received = size WHERE id = ?",
                        {id, uploadId}) == 1);
        },
        /*durable=*/true); // the blob is in place already: its record must not be lost
    if (!ok) {
        // Nothing refers to the blob: its bytes go back where they came from, so that a retry finds them.
        if (!QFile::rename(m_ctx.store.blobPath(blob), sourcePath))
            QFile::remove(m_ctx.store.blobPath(blob));
        error = QStringLiteral("cannot record the file");
        return 0;
    }
    return id;
}

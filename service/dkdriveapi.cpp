#include "dkdriveapi.h"

#include "dkapicheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DkApi;
using namespace DkApiCheck;

namespace {

constexpr qint64 maxFileSize = qint64(4) << 30;

QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

/** Parses a single "bytes=a-b", "bytes=a-" or "bytes=-n" against size; false when unsatisfiable. */
bool parseRange(const QByteArray& header, qint64 size, qint64& start, qint64& end) {
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d{0,19})-(\\d{0,19})$"));
    const auto m = pattern.match(QString::fromLatin1(header.trimmed()));
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()))
        return false;
    bool ok1 = true, ok2 = true;
    if (m.captured(1).isEmpty()) {
        const qint64 suffix = m.captured(2).toLongLong(&ok2);
        if (!ok2 || suffix <= 0 || size == 0)
            return false;
        start = std::max<qint64>(0, size - suffix);
        end = size - 1;
        return true;
    }
    start = m.captured(1).toLongLong(&ok1);
    end = m.captured(2).isEmpty() ? size - 1 : m.captured(2).toLongLong(&ok2);
    if (!ok1 || !ok2 || start >= size || end < start)
        return false;
    end = std::min(end, size - 1);
    return true;
}

} // namespace

DkDriveApi::DkDriveApi(DkServiceContext& ctx)
    : m_ctx(ctx) {}

bool DkDriveApi::handle(DkHttpRequest& request, DkHttpResponse& response) {
    static const QRegularExpression filePath(QStringLiteral("^/api/v1/files/(\\d{1,18})(/content)?$"));
    static const QRegularExpression uploadPath(QStringLiteral("^/api/v1/uploads/(u[A-Za-z0-9_-]{1,64})$"));
    const QString& p = request.path;
    const auto fileMatch = filePath.match(p);
    const auto uploadMatch = uploadPath.match(p);
    if (p != "/api/v1/groups" && p != "/api/v1/files" && p != "/api/v1/folders" && p != "/api/v1/uploads" &&
        !fileMatch.hasMatch() && !uploadMatch.hasMatch() && !p.startsWith("/api/v1/files/") &&
        !p.startsWith("/api/v1/uploads/"))
        return false;

    const auto allow = [&](std::initializer_list<const char*> methods) {
        for (const char* m : methods) {
            if (request.method == m || (qstrcmp(m, "GET") == 0 && request.method == "HEAD"))
                return true;
        }
        response.setError(405, "MethodNotAllowed", QStringLiteral("method not allowed"));
        return false;
    };
    if ((p.startsWith("/api/v1/files/") && !fileMatch.hasMatch()) ||
        (p.startsWith("/api/v1/uploads/") && !uploadMatch.hasMatch())) {
        response.setError(404, "NotFound", QStringLiteral("no such item"));
        return true;
    }
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0) {
        response.closeAfter = !request.bodyConsumed();
        return true;
    }
    if (p == "/api/v1/groups") {
        if (allow({"GET"}))
            groups(user, response);
    } else if (p == "/api/v1/files") {
        if (allow({"GET"}))
            list(user, request, response);
    } else if (p == "/api/v1/folders") {
        if (allow({"POST"}))
            createFolder(user, request, response);
    } else if (p == "/api/v1/uploads") {
        if (allow({"POST"}))
            startUpload(user, request, response);
    } else if (fileMatch.hasMatch()) {
        const qint64 id = fileMatch.captured(1).toLongLong();
        if (!allow({"GET"}))
            return true;
        if (fileMatch.captured(2).isEmpty())
            fileInfo(user, id, request, response);
        else
            content(user, id, request, response);
    } else if (uploadMatch.hasMatch()) {
        const QString id = uploadMatch.captured(1);
        if (!allow({"GET", "PUT", "DELETE"}))
            return true;
        if (request.method == "PUT") // bodies of uploads go to openBody's sink instead
            response.setError(500, "unKnownError", QStringLiteral("upload body not streamed"));
        else if (request.method == "DELETE")
            cancelUpload(user, id, response);
        else
            uploadState(user, id, request, response);
    }
    if (!request.bodyConsumed())
        response.closeAfter = true;
    return true;
}

bool DkDriveApi::ownsGroup(qint64 user, qint64 groupId) {
    return m_ctx.store.value("SELECT COUNT(*) FROM groups WHERE id = ? AND owner_id = ?", {groupId, user})
               .toLongLong() > 0;
}

bool DkDriveApi::isFolder(qint64 groupId, qint64 parentId) {
    return parentId == 0 ||
           m_ctx.store
                   .value("SELECT COUNT(*) FROM files WHERE id = ? AND group_id = ? AND ftype = 'folder'",
                          {parentId, groupId})
                   .toLongLong() > 0;
}

bool DkDriveApi::findFolder(qint64 user, qint64 groupId, qint64 parentId, DkHttpResponse& response) {
    if (ownsGroup(user, groupId) && isFolder(groupId, parentId))
        return true;
    response.setError(404, "NotFound", QStringLiteral("no such folder"));
    return false;
}

bool DkDriveApi::readPlace(DkHttpRequest& request, DkHttpResponse& response, const char* nameKey,
                           QJsonObject& body, Place& place) {
    if (!readJson(request, response, body))
        return false;
    for (const char* key : {"groupid", "parentid"}) {
        qint64 unused = 0;
        if (body.value(key).isDouble() && !toInt64(body.value(key).toDouble(), unused)) {
            response.setError(400, "BadRequest", QStringLiteral("%1 is not an id").arg(QLatin1String(key)));
            return false;
        }
    }
    place.group = text(body, "groupid").toLongLong();
    place.parent = text(body, "parentid").toLongLong();
    place.name = text(body, nameKey);
    if (isValidFileName(place.name))
        return true;
    response.setError(400, "InvalidFileName", QStringLiteral("文件名无效"));
    return false;
}

qint64 DkDriveApi::fileOfUser(qint64 user, qint64 fileId) {
    return m_ctx.store
        .value(
            "SELECT f.id FROM files f JOIN groups g ON g.id = f.group_id WHERE f.id = ? AND g.owner_id = ?",
            {fileId, user})
        .toLongLong();
}

QJsonObject DkDriveApi::item(qint64 fileId, const DkHttpRequest& request) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec(
        "SELECT id, group_id, parent_id, name, ftype, size, kind, history_id, sha256, mtime FROM files "
        "WHERE id = ?",
        {fileId}, &rows);
    if (rows.isEmpty())
        return {};
    const auto& r = rows[0];
    const bool folder = r[4].toString() == "folder";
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

QString DkDriveApi::freeName(qint64 groupId, qint64 parentId, const QString& name) {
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
    const QString base = suffix.isEmpty() || info.completeBaseName().isEmpty()
                             ? name
                             : name.left(name.size() - suffix.size() - 1);
    for (int n = 1;; ++n) {
        // The base gives way, a character at a time, so that the name stays within 255 bytes.
        QString stem = base;
        QString candidate;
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

qint64 DkDriveApi::addFile(qint64 groupId, qint64 parentId, const QString& name, const QString& sourcePath,
                           QString& error, const QString& uploadId) {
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
            const QString used = freeName(groupId, parentId, name);
            id = m_ctx.store.insert(
                "INSERT INTO files (group_id, parent_id, name, ftype, size, kind, blob, sha256, mtime) "
                "VALUES (?, ?, ?, 'file', ?, ?, ?, ?, ?)",
                {groupId, parentId, used, size, kindOfName(used), blob, hash, now()});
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

void DkDriveApi::groups(qint64 user, DkHttpResponse& response) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT id, name FROM groups WHERE owner_id = ? ORDER BY id", {user}, &rows);
    QJsonArray list;
    for (const auto& r : rows)
        list.append(QJsonObject{
            {"groupid", QString::number(r[0].toLongLong())}, {"name", r[1].toString()}, {"rootid", "0"}});
    response.setJson(200, {{"groups", list}});
}

void DkDriveApi::list(qint64 user, DkHttpRequest& request, DkHttpResponse& response) {
    bool okGroup = false, okParent = false;
    const qint64 group = request.queryValue("groupid").toLongLong(&okGroup);
    const qint64 parent =
        request.hasQuery("parentid") ? request.queryValue("parentid").toLongLong(&okParent) : 0;
    if (!okGroup || (request.hasQuery("parentid") && !okParent))
        return response.setError(400, "BadRequest", QStringLiteral("groupid and parentid must be ids"));
    if (!findFolder(user, group, parent, response))
        return;
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT id FROM files WHERE group_id = ? AND parent_id = ? "
                     "ORDER BY ftype = 'folder' DESC, name",
                     {group, parent}, &rows);
    QJsonArray items;
    for (const auto& r : rows)
        items.append(item(r[0].toLongLong(), request));
    response.setJson(200, {{"items", items}});
}

void DkDriveApi::fileInfo(qint64 user, qint64 fileId, DkHttpRequest& request, DkHttpResponse& response) {
    if (fileOfUser(user, fileId) == 0)
        return response.setError(404, "NotFound", QStringLiteral("文件不存在"));
    response.setJson(200, {{"item", item(fileId, request)}});
}

bool DkDriveApi::storedFile(qint64 fileId, StoredFile& out) {
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        const auto it = m_files.constFind(fileId);
        if (it != m_files.constEnd()) {
            out = *it;
            return true;
        }
    }
    QList<DkServiceStore::Row> rows;
    if (!m_ctx.store.exec("SELECT f.name, f.size, f.history_id, f.blob, f.ftype, g.owner_id FROM files f "
                          "JOIN groups g ON g.id = f.group_id WHERE f.id = ?",
                          {fileId}, &rows) ||
        rows.isEmpty())
        return false;
    out.name = rows[0][0].toString();
    out.size = rows[0][1].toLongLong();
    out.history = rows[0][2].toLongLong();
    out.blob = rows[0][3].toString();
    out.isFile = rows[0][4].toString() == "file";
    out.owner = rows[0][5].toLongLong();
    std::lock_guard<std::mutex> guard(m_cacheLock);
    if (m_files.size() >= maxCachedFiles)
        m_files.clear();
    m_files.insert(fileId, out);
    return true;
}

QByteArray DkDriveApi::smallBlob(const QString& blob, qint64 size, bool& ok) {
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        const auto it = m_blobs.constFind(blob);
        if (it != m_blobs.constEnd()) {
            ok = true;
            return *it;
        }
    }
    QFile file(m_ctx.store.blobPath(blob));
    QByteArray bytes;
    ok = file.open(QIODevice::ReadOnly) && file.size() == size && (bytes = file.readAll()).size() == size;
    if (!ok)
        return QByteArray();
    std::lock_guard<std::mutex> guard(m_cacheLock);
    if (m_blobBytes + size > maxCachedBlobBytes) {
        m_blobs.clear();
        m_blobBytes = 0;
    }
    m_blobs.insert(blob, bytes);
    m_blobBytes += size;
    return bytes;
}

void DkDriveApi::content(qint64 user, qint64 fileId, DkHttpRequest& request, DkHttpResponse& response) {
    StoredFile stored;
    if (!storedFile(fileId, stored) || stored.owner != user || !stored.isFile)
        return response.setError(404, "NotFound", QStringLiteral("文件不存在"));
    const QString name = stored.name;
    const qint64 size = stored.size;
    const QByteArray history = QByteArray::number(stored.history);
    const QString path = m_ctx.store.blobPath(stored.blob);
    if (request.hasQuery("historyid") && request.queryValue("historyid").toLatin1() != history)
        return response.setError(404, "NotFound", QStringLiteral("该版本不存在"));

    const QByteArray etag = '"' + history + '"';
    qint64 start = 0, end = size - 1;
    bool partial = false;
    const QByteArray range = request.header("range");
    const QByteArray ifRange = request.header("if-range");
    if (!range.isEmpty() && (ifRange.isEmpty() || ifRange == etag)) {
        if (!parseRange(range, size, start, end)) {
            response.setError(416, "InvalidRange", QStringLiteral("range not satisfiable"));
            response.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
            return;
        }
        partial = true;
    }
    const qint64 length = size == 0 ? 0 : end - start + 1;
    if (size <= maxCachedBlobSize) {
        // Small contents are kept in memory: stored contents never change (each has its own blob).
        bool ok = false;
        const QByteArray bytes = smallBlob(stored.blob, size, ok);
        if (!ok)
            return response.setError(500, "unKnownError", QStringLiteral("stored content is damaged"));
        response.setBody(partial ? 206 : 200, mimeOfName(name), bytes.mid(int(start), int(length)));
    } else {
        response.setFile(partial ? 206 : 200, mimeOfName(name), path, start, length);
        response.fileSize = size; // checked where the file is opened: a damaged blob is never sent
    }
    if (partial)
        response.setHeader("Content-Range", "bytes " + QByteArray::number(start) + '-' +
                                                QByteArray::number(end) + '/' + QByteArray::number(size));
    const QByteArray disposition = request.queryValue("inline") == "1" ? "inline" : "attachment";
    response.setHeader("Content-Disposition",
                       disposition + "; filename*=UTF-8''" + QUrl::toPercentEncoding(name));
    response.setHeader("ETag", etag);
    response.setHeader("Accept-Ranges", "bytes");
    response.setHeader("X-Zeb-File-Size", QByteArray::number(size));
    // Stored files are user content: never let them run as a page of this origin.
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Content-Security-Policy",
                       "sandbox; default-src 'none'; img-src 'self'; style-src 'unsafe-inline'");
    response.headOnly = request.method == "HEAD";
    if (response.headOnly)
        return;
    // A record of the download once it went out (written in batches: no write on the download's path).
    DkServiceStore* store = &m_ctx.store;
    const qint64 started = now();
    response.afterSend = [store, user, fileId, start, length, started](qint64 sent) {
        store->recordTransfer(user, fileId, start, length, started, sent == length);
    };
}

void DkDriveApi::createFolder(qint64 user, DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    Place to;
    if (!readPlace(request, response, "name", body, to) || !findFolder(user, to.group, to.parent, response))
        return;
    qint64 id = 0;
    bool created = false;
    const bool ok = m_ctx.store.transaction([&] {
        QList<DkServiceStore::Row> rows;
        m_ctx.store.exec("SELECT id, ftype FROM files WHERE group_id = ? AND parent_id = ? AND name = ?",
                         {to.group, to.parent, to.name}, &rows);
        if (!rows.isEmpty() && rows[0][1].toString() == "folder") {
            id = rows[0][0].toLongLong();
            return true;
        }
        const QString used = rows.isEmpty() ? to.name : freeName(to.group, to.parent, to.name);
        id = m_ctx.store.insert("INSERT INTO files (group_id, parent_id, name, ftype, kind, mtime) "
                                "VALUES (?, ?, ?, 'folder', 'folder', ?)",
                                {to.group, to.parent, used, now()});
        created = id > 0;
        return created;
    });
    if (!ok || id == 0)
        return storeFailed(m_ctx, response);
    response.setJson(created ? 201 : 200, {{"item", item(id, request)}});
}

void DkDriveApi::startUpload(qint64 user, DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    Place to;
    if (!readPlace(request, response, "fname", body, to))
        return;
    const QJsonValue sizeValue = body.value("fsize");
    qint64 size = -1;
    if (!sizeValue.isDouble() || !toInt64(sizeValue.toDouble(), size) || size < 0 || size > maxFileSize)
        return response.setError(400, "BadRequest", QStringLiteral("fsize must be 0 to 4 GiB"));
    if (!findFolder(user, to.group, to.parent, response))
        return;
    const QString id = QStringLiteral("u") + randomToken(16);
    QFile part(m_ctx.store.uploadPartPath(id));
    if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        DkServiceStore::noteFileFailure(errno);
        return storeFailed(m_ctx, response);
    }
    part.close();
    if (!m_ctx.store.exec("INSERT INTO uploads (id, user_id, group_id, parent_id, name, size, created) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)",
                          {id, user, to.group, to.parent, to.name, size, now()})) {
        const bool full = m_ctx.store.lastFailureWasFull();
        part.remove();
        DkServiceStore::noteFileFailure(full ? ENOSPC : 0);
        return storeFailed(m_ctx, response);
    }
    QJsonObject data{{"uploadId", id}, {"received", 0}, {"fsize", size}};
    if (size == 0) {
        QString error;
        const qint64 fileId = addFile(to.group, to.parent, to.name, part.fileName(), error, id);
        if (fileId == 0)
            return storeFailed(m_ctx, response, {{"received", 0}});
        data.insert("done", true);
        data.insert("item", item(fileId, request));
    } else {
        data.insert("done", false);
    }
    response.setJson(201, data);
}

qint64 DkDriveApi::settle(const QString& id, qint64 size, qint64 recorded) {
    // What the part file holds is what was accepted: a PUT cut off (or a service killed) in the
    // middle wrote more than its record says. Those bytes are made durable and become the offset.
    const QByteArray path = QFile::encodeName(m_ctx.store.uploadPartPath(id));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return recorded;
    struct stat st {};
    qint64 held = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : recorded;
    if (held > size && ::ftruncate(fd, size) == 0)
        held = size;
    if (held != recorded && ::fdatasync(fd) == 0 &&
        m_ctx.store.update("UPDATE uploads SET received = ? WHERE id = ? AND done = 0", {held, id}) >= 0)
        recorded = held;
    ::close(fd);
    return recorded;
}

qint64 DkDriveApi::heldBytes(const QString& id, qint64 size) {
    const QFileInfo part(m_ctx.store.uploadPartPath(id));
    return std::min(part.exists() ? part.size() : 0, size);
}

int DkDriveApi::recoverUploads() {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT id, size, received FROM uploads WHERE done = 0", {}, &rows);
    int changed = 0;
    for (const auto& r : rows) {
        const qint64 recorded = r[2].toLongLong();
        changed += settle(r[0].toString(), r[1].toLongLong(), recorded) != recorded ? 1 : 0;
    }
    return changed;
}

/** One PUT's bytes written into the upload's part file as they arrive. */
class DkDriveApi::UploadSink final : public DkHttpBodySink {
public:
    UploadSink(DkDriveApi& api, const QString& id, std::shared_ptr<Writer> writer)
        : m_api(api)
        , m_id(id)
        , m_writer(std::move(writer)) {}
    ~UploadSink() override {
        if (m_fd >= 0)
            ::close(m_fd);
        std::lock_guard<std::mutex> guard(m_api.m_busyLock);
        if (m_api.m_writers.value(m_id) == m_writer)
            m_api.m_writers.remove(m_id);
    }

    /** Reads the upload's record; false with the refusal answered when the user has no such upload. */
    bool find(qint64 user, DkHttpResponse& response) {
        m_user = user;
        QList<DkServiceStore::Row> rows;
        m_api.m_ctx.store.exec("SELECT group_id, parent_id, name, size, received, done FROM uploads WHERE id "
                               "= ? AND user_id = ?",
                               {m_id, user}, &rows);
        if (rows.isEmpty()) {
            response.setError(404, "NotFound", QStringLiteral("no such upload"));
            return false;
        }
        m_group = rows[0][0].toLongLong();
        m_parent = rows[0][1].toLongLong();
        m_name = rows[0][2].toString();
        m_size = rows[0][3].toLongLong();
        m_finished = rows[0][5].toInt() != 0;
        m_recorded = rows[0][4].toLongLong();
        if (!m_finished && m_api.partIsGone(m_id)) {
            response.setError(404, "NotFound", QStringLiteral("no such upload"));
            return false;
        }
        return true;
    }

    /**
     * Reads the record again (a PUT it waited for may have finished the upload, or a DELETE
     * removed it) and takes the accepted offset from the part file; no other PUT may be writing
     * it meanwhile. False with the refusal answered when the upload is gone.
     */
    bool settle(DkHttpResponse& response) {
        if (!find(m_user, response))
            return false;
        m_start = m_finished ? m_size : m_api.settle(m_id, m_size, m_recorded);
        return true;
    }

    /** Checks the PUT against the upload; false with the refusal answered. */
    bool accept(const DkHttpRequest& request, DkHttpResponse& response) {
        bool okOffset = false;
        const qint64 offset = request.queryValue("offset").toLongLong(&okOffset);
        if (!request.headers.contains("content-length")) {
            response.setError(411, "BadRequest", QStringLiteral("Content-Length required"));
            return false;
        }
        if (m_finished || !okOffset || offset != m_start) {
            response.setError(409, "InvalidOffset",
                              QStringLiteral("offset must be the bytes received so far"),
                              {{"received", m_start}});
            return false;
        }
        if (request.contentLength > m_size - m_start) {
            response.setError(413, "BodyTooLarge", QStringLiteral("body longer than the rest of the file"),
                              {{"received", m_start}});
            return false;
        }
        m_path = QFile::encodeName(m_api.m_ctx.store.uploadPartPath(m_id));
        m_fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0 || ::ftruncate(m_fd, m_start) != 0 || ::lseek(m_fd, m_start, SEEK_SET) != m_start) {
            fail(errno, response);
            return false;
        }
        return true;
    }

    // DkHttpBodySink
    bool write(const char* data, qint64 n, DkHttpResponse& response) override {
        std::lock_guard<std::mutex> guard(m_writer->lock);
        if (refuseWhenReplaced(response))
            return false;
        while (n > 0) {
            const ssize_t w = ::write(m_fd, data, size_t(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                fail(w < 0 ? errno : ENOSPC, response);
                return false;
            }
            data += w;
            n -= w;
            m_written += w;
            m_unsynced += w;
        }
        // Long PUTs record their progress on the way, so that a state query sees it.
        if (m_unsynced >= syncEvery) {
            m_unsynced = 0;
            if (::fdatasync(m_fd) == 0)
                m_api.m_ctx.store.update("UPDATE uploads SET received = ? WHERE id = ? AND done = 0",
                                         {m_start + m_written, m_id});
        }
        return true;
    }

    void finish(DkHttpRequest& request, DkHttpResponse& response) override {
        std::lock_guard<std::mutex> guard(m_writer->lock);
        if (refuseWhenReplaced(response))
            return;
        // The answer reports only bytes that are on disk.
        if (::fdatasync(m_fd) != 0)
            return fail(errno, response);
        ::close(m_fd);
        m_fd = -1;
        const qint64 received = m_api.settle(m_id, m_size, m_start);
        if (received !=
            m_start + m_written) // the bytes are in the file but their offset could not be recorded
            return storeFailed(m_api.m_ctx, response, {{"received", received}});
        QJsonObject data{{"uploadId", m_id}, {"received", received}, {"fsize", m_size}, {"done", false}};
        if (received == m_size) {
            QString error;
            const qint64 fileId =
                m_api.addFile(m_group, m_parent, m_name, QFile::decodeName(m_path), error, m_id);
            if (fileId == 0)
                return storeFailed(m_api.m_ctx, response, {{"received", received}});
            data.insert("done", true);
            data.insert("item", m_api.item(fileId, request));
        }
        response.setJson(200, data);
    }

    void abort() override {
        // A PUT whose connection broke keeps what arrived.
        if (m_fd >= 0) {
            ::fdatasync(m_fd);
            ::close(m_fd);
            m_fd = -1;
        }
        std::lock_guard<std::mutex> guard(m_writer->lock);
        if (!m_writer->canceled && !m_writer->replaced)
            m_api.settle(m_id, m_size, m_start);
    }

private:
    /** With the writer's lock held: true, with the refusal answered, once a DELETE or a newer PUT took over.
     */
    bool refuseWhenReplaced(DkHttpResponse& response) {
        if (m_writer->canceled) {
            response.setError(404, "NotFound", QStringLiteral("the upload was canceled"));
            return true;
        }
        if (m_writer->replaced) {
            response.setError(409, "InvalidOffset", QStringLiteral("a newer request continues this upload"),
                              {{"received", m_api.heldBytes(m_id, m_size)}});
            return true;
        }
        return false;
    }

    static constexpr qint64 syncEvery = 16 << 20;

    void fail(int error, DkHttpResponse& response) {
        if (m_fd >= 0) {
            ::fdatasync(m_fd);
            ::close(m_fd);
            m_fd = -1;
        }
        const qint64 received = m_api.settle(m_id, m_size, m_start);
        DkServiceStore::noteFileFailure(error);
        storeFailed(m_api.m_ctx, response, {{"received", received}});
    }

    DkDriveApi& m_api;
    const QString m_id;
    const std::shared_ptr<Writer> m_writer;
    qint64 m_user = 0, m_group = 0, m_parent = 0, m_size = 0, m_start = 0, m_recorded = 0, m_written = 0,
           m_unsynced = 0;
    QString m_name;
    QByteArray m_path;
    int m_fd = -1;
    bool m_finished = false;
};

std::unique_ptr<DkHttpBodySink> DkDriveApi::openBody(DkHttpRequest& request, DkHttpResponse& response) {
    static const QRegularExpression uploadPath(QStringLiteral("^/api/v1/uploads/(u[A-Za-z0-9_-]{1,64})$"));
    if (request.method != "PUT")
        return nullptr;
    const auto m = uploadPath.match(request.path);
    if (!m.hasMatch())
        return nullptr;
    const qint64 user = sessionUser(m_ctx, request, response);
    if (user == 0)
        return nullptr;
    const QString id = m.captured(1);
    auto writer = std::make_shared<Writer>();
    auto sink = std::make_unique<UploadSink>(*this, id, writer);
    if (!sink->find(user, response))
        return nullptr;
    // One writer per upload. A PUT at the accepted offset takes over from one still running
    // (its client may be gone while the connection lingers); one at another offset is refused
    // and the running one goes on.
    std::unique_lock<std::mutex> mine(writer->lock);
    for (;;) {
        std::shared_ptr<Writer> previous;
        {
            std::lock_guard<std::mutex> guard(m_busyLock);
            previous = m_writers.value(id);
            if (!previous) {
                m_writers.insert(id, writer);
                break;
            }
        }
        std::unique_lock<std::mutex> theirs(previous->lock); // waits for a piece being written
        std::lock_guard<std::mutex> guard(m_busyLock);
        if (m_writers.value(id) != previous)
            continue; // another request took over meanwhile
        if (!sink->settle(response) || !sink->accept(request, response))
            return nullptr;
        previous->replaced = true;
        m_writers.insert(id, writer);
        return sink;
    }
    if (!sink->settle(response) || !sink->accept(request, response)) {
        std::lock_guard<std::mutex> guard(m_busyLock);
        m_writers.remove(id);
        return nullptr;
    }
    return sink;
}

void DkDriveApi::uploadState(qint64 user, const QString& id, DkHttpRequest& request,
                             DkHttpResponse& response) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT size, received, done, file_id FROM uploads WHERE id = ? AND user_id = ?",
                     {id, user}, &rows);
    if (rows.isEmpty())
        return response.setError(404, "NotFound", QStringLiteral("no such upload"));
    const bool done = rows[0][2].toInt() != 0;
    qint64 received = rows[0][1].toLongLong();
    if (!done) {
        bool writing = false;
        {
            std::lock_guard<std::mutex> guard(m_busyLock);
            writing = m_writers.contains(id);
        }
        if (!writing && partIsGone(id))
            return response.setError(404, "NotFound", QStringLiteral("no such upload"));
        // While a PUT writes, what its part file holds so far; otherwise that, made durable.
        received =
            writing ? heldBytes(id, rows[0][0].toLongLong()) : settle(id, rows[0][0].toLongLong(), received);
    }
    QJsonObject data{
        {"uploadId", id}, {"fsize", rows[0][0].toLongLong()}, {"received", received}, {"done", done}};
    if (done)
        data.insert("item", item(rows[0][3].toLongLong(), request));
    response.setJson(200, data);
}

void DkDriveApi::cancelUpload(qint64 user, const QString& id, DkHttpResponse& response) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT done FROM uploads WHERE id = ? AND user_id = ?", {id, user}, &rows);
    if (rows.isEmpty())
        return response.setError(404, "NotFound", QStringLiteral("no such upload"));
    const bool done = rows[0][0].toInt() != 0;
    // A PUT still writing (its client may have given up a moment ago) stops at its next piece.
    std::shared_ptr<Writer> writer;
    {
        std::lock_guard<std::mutex> guard(m_busyLock);
        writer = m_writers.value(id);
    }
    std::unique_lock<std::mutex> hold;
    if (writer)
        hold = std::unique_lock<std::mutex>(writer->lock);
    if (done) {
        if (!m_ctx.store.exec("DELETE FROM uploads WHERE id = ?", {id}))
            return storeFailed(m_ctx, response);
        return response.setJson(200, {});
    }
    // The partial bytes go first: on a full disk their space is what lets the database write
    // again. An unfinished record without its part file counts as canceled (see partIsGone),
    // and expireUploads() removes one whose delete failed.
    if (writer)
        writer->canceled = true;
    discardPart(id);
    if (!m_ctx.store.exec("DELETE FROM uploads WHERE id = ?", {id}))
        fprintf(stderr, "zebdocs-service: an upload canceled on a full disk keeps its record for now\n");
    response.setJson(200, {});
}

void DkDriveApi::discardPart(const QString& id) {
    const QByteArray path = QFile::encodeName(m_ctx.store.uploadPartPath(id));
    // Truncated before it is unlinked: a PUT that still holds the file open would keep its
    // blocks taken until its connection ends.
    ::truncate(path.constData(), 0);
    ::unlink(path.constData());
}

bool DkDriveApi::partIsGone(const QString& id) {
    return !QFileInfo::exists(m_ctx.store.uploadPartPath(id));
}

int DkDriveApi::expireUploads(qint64 now) {
    QList<DkServiceStore::Row> rows;
    if (!m_ctx.store.exec("SELECT id FROM uploads WHERE done = 0", {}, &rows))
        return 0;
    QSet<QString> known;
    int removed = 0;
    for (const auto& r : std::as_const(rows)) {
        const QString id = r[0].toString();
        known.insert(id);
        std::shared_ptr<Writer> writer;
        {
            std::lock_guard<std::mutex> guard(m_busyLock);
            writer = m_writers.value(id);
        }
        if (writer)
            continue; // a PUT is writing it now
        const QFileInfo part(m_ctx.store.uploadPartPath(id));
        if (part.exists() && part.lastModified().toSecsSinceEpoch() >= now - m_ctx.uploadMaxAge)
            continue;
        discardPart(id);
        if (m_ctx.store.exec("DELETE FROM uploads WHERE id = ? AND done = 0", {id}))
            ++removed;
    }
    // Part files without a record (a crash between the two, a refused start): once they are a
    // minute old, no request is about to record them any more.
    const QDir dir(m_ctx.store.dataDir() + "/uploads");
    for (const QFileInfo& part : dir.entryInfoList({"u*.part"}, QDir::Files)) {
        if (!known.contains(part.completeBaseName()) && part.lastModified().toSecsSinceEpoch() < now - 60 &&
            !hasUploadRecord(part.completeBaseName())) {
            discardPart(part.completeBaseName());
            ++removed;
        }
    }
    return removed;
}

bool DkDriveApi::hasUploadRecord(const QString& id) {
    return m_ctx.store.value("SELECT COUNT(*) FROM uploads WHERE id = ?", {id}).toLongLong() != 0;
}

#include "dkdownloadroutes.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

using namespace DkApi;

namespace {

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

DkDownloadRoutes::DkDownloadRoutes(DkServiceContext& ctx)
    : m_ctx(ctx) {}

bool DkDownloadRoutes::storedFile(qint64 fileId, StoredFile& out) {
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        const auto it = m_fileCache.constFind(fileId);
        if (it != m_fileCache.constEnd()) {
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
    if (m_fileCache.size() >= maxCachedFiles)
        m_fileCache.clear();
    m_fileCache.insert(fileId, out);
    return true;
}

QByteArray DkDownloadRoutes::smallBlob(const QString& blob, qint64 size, bool& ok) {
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

void DkDownloadRoutes::content(qint64 user, qint64 fileId, DkHttpRequest& request, DkHttpResponse& response) {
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

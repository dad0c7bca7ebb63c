/*
 * Writes the body of one upload PUT into the upload's part file and keeps the accepted offset in
 * step with it. DkUploadRoutes::openBody calls find, settle and accept in that order; after that
 * write takes the pieces, and finish or abort ends the request. The file position is m_start plus
 * m_written. Pieces and the ending run under the Writer's lock, where a takeover or a cancel sets
 * its flag, so a replaced sink stops at its next piece.
 */
#include "dkuploadsink.h"

#include "dkapicheck.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using DkApiCheck::storeFailed;

DkUploadSink::DkUploadSink(DkUploadRoutes& uploads, const QString& id,
                           std::shared_ptr<DkUploadRoutes::Writer> writer)
    : m_uploads(uploads)
    , m_ctx(uploads.m_ctx)
    , m_id(id)
    , m_writer(std::move(writer)) {}

DkUploadSink::~DkUploadSink() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Does nothing if a newer PUT has taken the entry. It takes m_busyLock, so a sink must not be
    // destroyed while that lock is held.
    m_uploads.release(m_id, m_writer);
}

bool DkUploadSink::find(qint64 user, DkHttpResponse& response) {
    m_user = user;
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT group_id, parent_id, name, size, received, done FROM uploads WHERE id "
                     "= ? AND user_id = ?",
                     {m_id, user}, &rows);
    if (rows.isEmpty()) {
        DkUploadRoutes::answerNoUpload(response);
        return false;
    }
    m_group = rows[0][0].toLongLong();
    m_parent = rows[0][1].toLongLong();
    m_name = rows[0][2].toString();
    m_size = rows[0][3].toLongLong();
    m_finished = rows[0][5].toInt() != 0;
    m_recorded = rows[0][4].toLongLong();
    if (!m_finished && m_uploads.partIsGone(m_id)) {
        DkUploadRoutes::answerNoUpload(response);
        return false;
    }
    return true;
}

bool DkUploadSink::settle(DkHttpResponse& response) {
    // Read again because the row may have changed while openBody waited for the previous writer.
    if (!find(m_user, response))
        return false;
    // With size 100, 40 recorded and 55 bytes in the part file, the start becomes 55, provided
    // those bytes could be synced and recorded.
    m_start = m_finished ? m_size : m_uploads.settle(m_id, m_size, m_recorded);
    return true;
}

bool DkUploadSink::accept(const DkHttpRequest& request, DkHttpResponse& response) {
    qint64 offset = 0;
    const bool okOffset = DkApiCheck::queryNumber(request, "offset", offset);
    if (!request.headers.contains("content-length")) {
        response.setError(411, "BadRequest", QStringLiteral("Content-Length required"));
        return false;
    }
    // A finished upload is refused at every offset, with its full size as received.
    if (m_finished || !okOffset || offset != m_start) {
        response.setError(409, "InvalidOffset", QStringLiteral("offset must be the bytes received so far"),
                          {{"received", m_start}});
        return false;
    }
    // With size 100 and start 60, a body of 40 passes and one of 41 is refused before any byte is
    // written.
    if (request.contentLength > m_size - m_start) {
        response.setError(413, "BodyTooLarge", QStringLiteral("body longer than the rest of the file"),
                          {{"received", m_start}});
        return false;
    }
    m_path = QFile::encodeName(m_ctx.store.uploadPartPath(m_id));
    // Opened without O_CREAT, so a part file that a cancel has removed is not brought back.
    m_fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
    // Cuts off bytes past the accepted offset, which remain when settle could not record them.
    if (m_fd < 0 || ::ftruncate(m_fd, m_start) != 0 || ::lseek(m_fd, m_start, SEEK_SET) != m_start) {
        fail(errno, response);
        return false;
    }
    return true;
}

bool DkUploadSink::write(const char* data, qint64 n, DkHttpResponse& response) {
    std::lock_guard<std::mutex> guard(m_writer->lock);
    if (refuseWhenReplaced(response))
        return false;
    while (n > 0) {
        const ssize_t w = ::write(m_fd, data, size_t(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write that takes nothing without an error is treated as a full disk, which also
            // keeps the loop from spinning.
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
        // Synced before it is recorded, so the record never runs ahead of the disk. A failure here
        // is not fatal, as finish syncs and settles again.
        if (::fdatasync(m_fd) == 0)
            m_ctx.store.update("UPDATE uploads SET received = ? WHERE id = ? AND done = 0",
                               {m_start + m_written, m_id});
    }
    return true;
}

void DkUploadSink::finish(DkHttpRequest& request, DkHttpResponse& response) {
    std::lock_guard<std::mutex> guard(m_writer->lock);
    if (refuseWhenReplaced(response))
        return;
    // The answer reports only bytes that are on disk.
    if (::fdatasync(m_fd) != 0)
        return fail(errno, response);
    ::close(m_fd);
    m_fd = -1;
    // From start 60 with 40 bytes written, settle returns 100 if the offset was recorded and 60 if
    // not.
    const qint64 received = m_uploads.settle(m_id, m_size, m_start);
    if (received != m_start + m_written) // the bytes are in the file but their offset could not be recorded
        return storeFailed(m_ctx, response, {{"received", received}});
    QJsonObject data{{"uploadId", m_id}, {"received", received}, {"fsize", m_size}, {"done", false}};
    // A body may end before the file does; the answer then says done is false and the client
    // continues from received.
    if (received == m_size) {
        QString error;
        const qint64 fileId =
            m_uploads.m_files.addFile(m_group, m_parent, m_name, QFile::decodeName(m_path), error, m_id);
        if (fileId == 0)
            return storeFailed(m_ctx, response, {{"received", received}});
        data.insert("done", true);
        data.insert("item", m_uploads.m_files.item(fileId, request));
    }
    response.setJson(200, data);
}

void DkUploadSink::abort() {
    closeSynced(); // a PUT whose connection broke keeps what arrived
    std::lock_guard<std::mutex> guard(m_writer->lock);
    // After a cancel the record is going away, and after a takeover the offset belongs to the
    // newer PUT.
    if (!m_writer->canceled && !m_writer->replaced)
        m_uploads.settle(m_id, m_size, m_start);
}

// The caller must hold the Writer's lock, under which both flags are set. The received value is
// only measured with heldBytes, since recording it is up to the newer PUT.
bool DkUploadSink::refuseWhenReplaced(DkHttpResponse& response) {
    if (m_writer->canceled) {
        response.setError(404, "NotFound", QStringLiteral("the upload was canceled"));
        return true;
    }
    if (m_writer->replaced) {
        response.setError(409, "InvalidOffset", QStringLiteral("a newer request continues this upload"),
                          {{"received", m_uploads.heldBytes(m_id, m_size)}});
        return true;
    }
    return false;
}

void DkUploadSink::closeSynced() {
    if (m_fd >= 0) {
        ::fdatasync(m_fd);
        ::close(m_fd);
        m_fd = -1;
    }
}

// The error comes in as an argument because closing and settling can change errno. It is noted
// after settle, directly before storeFailed.
void DkUploadSink::fail(int error, DkHttpResponse& response) {
    closeSynced();
    const qint64 received = m_uploads.settle(m_id, m_size, m_start);
    DkServiceStore::noteFileFailure(error);
    storeFailed(m_ctx, response, {{"received", received}});
}

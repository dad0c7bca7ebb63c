#include "dkuploadroutes.h"

#include "dkapicheck.h"
#include "dkuploadsink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DkApi;
using namespace DkApiCheck;

namespace {

constexpr qint64 maxFileSize = qint64(4) << 30;

} // namespace

DkUploadRoutes::DkUploadRoutes(DkServiceContext& ctx, DkDriveFiles& files)
    : m_ctx(ctx)
    , m_files(files) {}

void DkUploadRoutes::answerNoUpload(DkHttpResponse& response) {
    response.setError(404, "NotFound", QStringLiteral("no such upload"));
}

std::shared_ptr<DkUploadRoutes::Writer> DkUploadRoutes::writerOf(const QString& id) {
    std::lock_guard<std::mutex> guard(m_busyLock);
    return m_writers.value(id);
}

void DkUploadRoutes::release(const QString& id, const std::shared_ptr<Writer>& writer) {
    std::lock_guard<std::mutex> guard(m_busyLock);
    if (m_writers.value(id) == writer)
        m_writers.remove(id);
}

void DkUploadRoutes::startUpload(qint64 user, DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    DkDriveFiles::Place to;
    if (!DkDriveFiles::readPlace(request, response, "fname", body, to))
        return;
    const QJsonValue sizeValue = body.value("fsize");
    qint64 size = -1;
    if (!sizeValue.isDouble() || !toInt64(sizeValue.toDouble(), size) || size < 0 || size > maxFileSize)
        return response.setError(400, "BadRequest", QStringLiteral("fsize must be 0 to 4 GiB"));
    if (!m_files.findFolder(user, to.group, to.parent, response))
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
        const qint64 fileId = m_files.addFile(to.group, to.parent, to.name, part.fileName(), error, id);
        if (fileId == 0)
            return storeFailed(m_ctx, response, {{"received", 0}});
        data.insert("done", true);
        data.insert("item", m_files.item(fileId, request));
    } else {
        data.insert("done", false);
    }
    response.setJson(201, data);
}

qint64 DkUploadRoutes::settle(const QString& id, qint64 size, qint64 recorded) {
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

qint64 DkUploadRoutes::heldBytes(const QString& id, qint64 size) {
    const QFileInfo part(m_ctx.store.uploadPartPath(id));
    return std::min(part.exists() ? part.size() : 0, size);
}

int DkUploadRoutes::recoverUploads() {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT id, size, received FROM uploads WHERE done = 0", {}, &rows);
    int changed = 0;
    for (const auto& r : rows) {
        const qint64 recorded = r[2].toLongLong();
        changed += settle(r[0].toString(), r[1].toLongLong(), recorded) != recorded ? 1 : 0;
    }
    return changed;
}

std::unique_ptr<DkHttpBodySink> DkUploadRoutes::openBody(qint64 user, const QString& id,
                                                         const DkHttpRequest& request,
                                                         DkHttpResponse& response) {
    auto writer = std::make_shared<Writer>();
    auto sink = std::make_unique<DkUploadSink>(*this, id, writer);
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

void DkUploadRoutes::uploadState(qint64 user, const QString& id, DkHttpRequest& request,
                                 DkHttpResponse& response) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT size, received, done, file_id FROM uploads WHERE id = ? AND user_id = ?",
                     {id, user}, &rows);
    if (rows.isEmpty())
        return answerNoUpload(response);
    const bool done = rows[0][2].toInt() != 0;
    qint64 received = rows[0][1].toLongLong();
    if (!done) {
        const bool writing = writerOf(id) != nullptr;
        if (!writing && partIsGone(id))
            return answerNoUpload(response);
        // While a PUT writes, what its part file holds so far; otherwise that, made durable.
        received =
            writing ? heldBytes(id, rows[0][0].toLongLong()) : settle(id, rows[0][0].toLongLong(), received);
    }
    QJsonObject data{
        {"uploadId", id}, {"fsize", rows[0][0].toLongLong()}, {"received", received}, {"done", done}};
    if (done)
        data.insert("item", m_files.item(rows[0][3].toLongLong(), request));
    response.setJson(200, data);
}

void DkUploadRoutes::cancelUpload(qint64 user, const QString& id, DkHttpResponse& response) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT done FROM uploads WHERE id = ? AND user_id = ?", {id, user}, &rows);
    if (rows.isEmpty())
        return answerNoUpload(response);
    const bool done = rows[0][0].toInt() != 0;
    // A PUT still writing (its client may have given up a moment ago) stops at its next piece.
    const std::shared_ptr<Writer> writer = writerOf(id);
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

void DkUploadRoutes::discardPart(const QString& id) {
    const QByteArray path = QFile::encodeName(m_ctx.store.uploadPartPath(id));
    // Truncated before it is unlinked: a PUT that still holds the file open would keep its
    // blocks taken until its connection ends.
    ::truncate(path.constData(), 0);
    ::unlink(path.constData());
}

bool DkUploadRoutes::partIsGone(const QString& id) {
    return !QFileInfo::exists(m_ctx.store.uploadPartPath(id));
}

int DkUploadRoutes::expireUploads(qint64 now) {
    QList<DkServiceStore::Row> rows;
    if (!m_ctx.store.exec("SELECT id FROM uploads WHERE done = 0", {}, &rows))
        return 0;
    QSet<QString> known;
    int removed = 0;
    for (const auto& r : std::as_const(rows)) {
        const QString id = r[0].toString();
        known.insert(id);
        if (writerOf(id))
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

bool DkUploadRoutes::hasUploadRecord(const QString& id) {
    return m_ctx.store.value("SELECT COUNT(*) FROM uploads WHERE id = ?", {id}).toLongLong() != 0;
}

#include "dkbrowseroutes.h"

#include "dkapicheck.h"

#include <QJsonArray>

using namespace DkApi;
using namespace DkApiCheck;

DkBrowseRoutes::DkBrowseRoutes(DkServiceContext& ctx, DkDriveFiles& files)
    : m_ctx(ctx)
    , m_files(files) {}

void DkBrowseRoutes::groups(qint64 user, DkHttpResponse& response) {
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT id, name FROM groups WHERE owner_id = ? ORDER BY id", {user}, &rows);
    QJsonArray list;
    for (const auto& r : rows)
        list.append(QJsonObject{
            {"groupid", QString::number(r[0].toLongLong())}, {"name", r[1].toString()}, {"rootid", "0"}});
    response.setJson(200, {{"groups", list}});
}

void DkBrowseRoutes::list(qint64 user, DkHttpRequest& request, DkHttpResponse& response) {
    qint64 group = 0, parent = 0;
    if (!queryId(request, "groupid", group) ||
        (request.hasQuery("parentid") && !queryId(request, "parentid", parent)))
        return response.setError(400, "BadRequest", QStringLiteral("groupid and parentid must be ids"));
    if (!m_files.findFolder(user, group, parent, response))
        return;
    QList<DkServiceStore::Row> rows;
    m_ctx.store.exec("SELECT id FROM files WHERE group_id = ? AND parent_id = ? "
                     "ORDER BY ftype = 'folder' DESC, name",
                     {group, parent}, &rows);
    QJsonArray items;
    for (const auto& r : rows)
        items.append(m_files.item(r[0].toLongLong(), request));
    response.setJson(200, {{"items", items}});
}

void DkBrowseRoutes::fileInfo(qint64 user, qint64 fileId, DkHttpRequest& request, DkHttpResponse& response) {
    if (m_files.fileOfUser(user, fileId) == 0)
        return response.setError(404, "NotFound", QStringLiteral("文件不存在"));
    response.setJson(200, {{"item", m_files.item(fileId, request)}});
}

void DkBrowseRoutes::createFolder(qint64 user, DkHttpRequest& request, DkHttpResponse& response) {
    QJsonObject body;
    DkDriveFiles::Place to;
    if (!DkDriveFiles::readPlace(request, response, "name", body, to) ||
        !m_files.findFolder(user, to.group, to.parent, response))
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
        const QString used = rows.isEmpty() ? to.name : m_files.freeName(to.group, to.parent, to.name);
        id = m_ctx.store.insert("INSERT INTO files (group_id, parent_id, name, ftype, kind, mtime) "
                                "VALUES (?, ?, ?, 'folder', 'folder', ?)",
                                {to.group, to.parent, used, now()});
        created = id > 0;
        return created;
    });
    if (!ok || id == 0)
        return storeFailed(m_ctx, response);
    response.setJson(created ? 201 : 200, {{"item", m_files.item(id, request)}});
}

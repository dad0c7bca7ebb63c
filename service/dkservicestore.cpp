#include "dkservicestore.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTextStream>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <unordered_map>

namespace {

const char* const schema = R"SQL(
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY,
    display_name TEXT NOT NULL,
    phone TEXT NOT NULL DEFAULT '',
    banned INTEGER NOT NULL DEFAULT 0,
    suspended INTEGER NOT NULL DEFAULT 0,
    limited INTEGER NOT NULL DEFAULT 0,
    deleted INTEGER NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1,
    corp TEXT NOT NULL DEFAULT '',
    corp_admins_only INTEGER NOT NULL DEFAULT 0,
    twice_verify INTEGER NOT NULL DEFAULT 0,
    twice_code_hash TEXT NOT NULL DEFAULT '',
    vip_level INTEGER NOT NULL DEFAULT 0,
    vip_expires INTEGER NOT NULL DEFAULT 0,
    avatar TEXT NOT NULL DEFAULT '',
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS identities (
    type INTEGER NOT NULL,
    identity TEXT NOT NULL,
    user_id INTEGER NOT NULL,
    password_hash TEXT NOT NULL DEFAULT '',
    password_salt TEXT NOT NULL DEFAULT '',
    needs_captcha INTEGER NOT NULL DEFAULT 0,
    role TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (type, identity)
);
CREATE TABLE IF NOT EXISTS sessions (
    id_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    login_type INTEGER NOT NULL,
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS ssids (
    id_hash TEXT PRIMARY KEY,
    type INTEGER NOT NULL,
    identity TEXT NOT NULL,
    nickname TEXT NOT NULL DEFAULT '',
    role TEXT NOT NULL DEFAULT '',
    expires INTEGER NOT NULL,
    second_checked INTEGER NOT NULL DEFAULT 0,
    used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS randcodes (
    id_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    expires INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS tickets (
    id_hash TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    ssid_hash TEXT NOT NULL DEFAULT '',
    user_id INTEGER NOT NULL,
    next TEXT NOT NULL DEFAULT '',
    expires INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS groups (
    id INTEGER PRIMARY KEY,
    owner_id INTEGER NOT NULL,
    name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS files (
    id INTEGER PRIMARY KEY,
    group_id INTEGER NOT NULL,
    parent_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    ftype TEXT NOT NULL,
    size INTEGER NOT NULL DEFAULT 0,
    kind TEXT NOT NULL,
    history_id INTEGER NOT NULL DEFAULT 0,
    blob TEXT NOT NULL DEFAULT '',
    sha256 TEXT NOT NULL DEFAULT '',
    mtime INTEGER NOT NULL,
    UNIQUE (group_id, parent_id, name)
);
CREATE TABLE IF NOT EXISTS uploads (
    id TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    group_id INTEGER NOT NULL,
    parent_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    size INTEGER NOT NULL,
    received INTEGER NOT NULL DEFAULT 0,
    created INTEGER NOT NULL,
    done INTEGER NOT NULL DEFAULT 0,
    file_id INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS transfers (
    id INTEGER PRIMARY KEY,
    user_id INTEGER NOT NULL,
    file_id INTEGER NOT NULL,
    direction TEXT NOT NULL,
    offset INTEGER NOT NULL,
    length INTEGER NOT NULL,
    started INTEGER NOT NULL,
    complete INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS orders (
    id TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    plan TEXT NOT NULL,
    csource TEXT NOT NULL DEFAULT '',
    price INTEGER NOT NULL,
    state TEXT NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_expires ON sessions (expires);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions (user_id);
CREATE INDEX IF NOT EXISTS ssids_expires ON ssids (expires);
CREATE INDEX IF NOT EXISTS randcodes_expires ON randcodes (expires);
CREATE INDEX IF NOT EXISTS tickets_expires ON tickets (expires);
CREATE INDEX IF NOT EXISTS transfers_started ON transfers (started);
CREATE INDEX IF NOT EXISTS uploads_created ON uploads (created);
CREATE INDEX IF NOT EXISTS identities_user ON identities (user_id);
CREATE INDEX IF NOT EXISTS groups_owner ON groups (owner_id);
)SQL";

/** The store's connection on this thread; keyed by the store's id, which is never reused. */
thread_local std::unordered_map<quint64, void*> t_connections;
/** How this thread's last failed call failed. */
thread_local bool t_lastFull = false;

std::atomic<quint64> g_nextStoreId{1};

bool isFullError(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL)
        return true;
    const int sys = sqlite3_system_errno(db);
    return primary == SQLITE_IOERR && (sys == ENOSPC || sys == EDQUOT);
}

void report(sqlite3* db, const QByteArray& sql) {
    QTextStream(stderr) << "database: " << sqlite3_errmsg(db) << " (" << sql.left(60) << ")" << Qt::endl;
}

} // namespace

struct DkServiceStore::Connection {
    sqlite3* db = nullptr;
    QHash<QByteArray, sqlite3_stmt*> statements;
};

DkServiceStore::DkServiceStore()
    : m_id(g_nextStoreId++) {}

DkServiceStore::~DkServiceStore() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (Connection* c : m_connections) {
        for (sqlite3_stmt* s : std::as_const(c->statements))
            sqlite3_finalize(s);
        sqlite3_close(c->db);
        delete c;
    }
    t_connections.erase(m_id);
}

bool DkServiceStore::open(const QString& dataDir, QString& error) {
    QDir dir(dataDir);
    if (!dir.mkpath(".") || !dir.mkpath("blobs") || !dir.mkpath("uploads")) {
        error = QStringLiteral("cannot create the data folder %1").arg(dataDir);
        return false;
    }
    m_dataDir = dir.absolutePath();
    m_path = QFile::encodeName(dir.filePath("zebdocs.sqlite"));
    Connection* c = connection();
    if (!c) {
        error = QStringLiteral("cannot open the database %1").arg(QFile::decodeName(m_path));
        return false;
    }
    if (!exec("PRAGMA journal_mode=WAL")) {
        error = QStringLiteral("cannot switch the database to WAL mode");
        return false;
    }
    return createSchema(error);
}

DkServiceStore::Connection* DkServiceStore::connection() {
    const auto it = t_connections.find(m_id);
    if (it != t_connections.end())
        return static_cast<Connection*>(it->second);
    if (m_path.isEmpty())
        return nullptr;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(m_path.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        if (db)
            report(db, "open");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 10000);
    // NORMAL: a commit is in the database's log file (it survives the service being killed) before
    // the answer that reports it goes out; the log reaches the disk at checkpoints and with each
    // durable transaction (see transaction()).
    for (const char* pragma :
         {"PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON", "PRAGMA temp_store=MEMORY"})
        sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    auto* c = new Connection;
    c->db = db;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_connections.push_back(c);
    }
    t_connections[m_id] = c;
    return c;
}

bool DkServiceStore::createSchema(QString& error) {
    Connection* c = connection();
    char* message = nullptr;
    if (sqlite3_exec(c->db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = QStringLiteral("cannot create the schema: %1").arg(QString::fromUtf8(message));
        sqlite3_free(message);
        return false;
    }
    return true;
}

void DkServiceStore::noteFileFailure(int error) {
    t_lastFull = error == ENOSPC || error == EDQUOT;
}

bool DkServiceStore::lastFailureWasFull() const {
    return t_lastFull;
}

QString DkServiceStore::writeBlob(const QByteArray& content) {
    QByteArray raw(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), 4);
    const QString name = QStringLiteral("b") + QString::fromLatin1(raw.toHex());
    const QByteArray path = QFile::encodeName(blobPath(name));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        noteFileFailure(errno);
        return QString();
    }
    qint64 done = 0;
    bool ok = true;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fdatasync(fd) == 0;
    if (!ok)
        noteFileFailure(errno);
    ::close(fd);
    if (!ok) {
        ::unlink(path.constData());
        return QString();
    }
    return name;
}

QString DkServiceStore::blobPath(const QString& blobName) const {
    return m_dataDir + "/blobs/" + blobName;
}

QString DkServiceStore::uploadPartPath(const QString& uploadId) const {
    return m_dataDir + "/uploads/" + uploadId + ".part";
}

bool DkServiceStore::run(Connection* c, const QByteArray& text, const QVariantList& args, QList<Row>* rows) {
    sqlite3_stmt* stmt = c->statements.value(text);
    if (!stmt) {
        const int rc = sqlite3_prepare_v2(c->db, text.constData(), int(text.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            t_lastFull = isFullError(c->db, rc);
            report(c->db, text);
            sqlite3_finalize(stmt);
            return false;
        }
        c->statements.insert(text, stmt);
    }
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args[i];
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::UnknownType:
            sqlite3_bind_null(stmt, i + 1);
            break;
        default: {
            const QByteArray s = v.toString().toUtf8();
            sqlite3_bind_text(stmt, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        }
        }
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!rows)
            continue;
        Row row;
        const int n = sqlite3_column_count(stmt);
        for (int col = 0; col < n; ++col) {
            switch (sqlite3_column_type(stmt, col)) {
            case SQLITE_INTEGER:
                row.append(qint64(sqlite3_column_int64(stmt, col)));
                break;
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                                             sqlite3_column_bytes(stmt, col)));
            }
        }
        rows->append(row);
    }
    if (rc != SQLITE_DONE) {
        t_lastFull = isFullError(c->db, rc);
        report(c->db, text);
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}

bool DkServiceStore::exec(const QString& sql, const QVariantList& args, QList<Row>* rows) {
    Connection* c = connection();
    if (!c) {
        t_lastFull = false;
        return false;
    }
    const QByteArray text = sql.toUtf8();
    // A write outside a transaction takes the writers' turn for itself.
    if (sqlite3_get_autocommit(c->db) && !isReadOnly(c, text)) {
        std::lock_guard<std::recursive_mutex> turn(m_writeLock);
        return run(c, text, args, rows);
    }
    return run(c, text, args, rows);
}

bool DkServiceStore::isReadOnly(Connection* c, const QByteArray& text) {
    sqlite3_stmt* stmt = c->statements.value(text);
    if (!stmt) {
        if (sqlite3_prepare_v2(c->db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return false; // run() reports the error
        }
        c->statements.insert(text, stmt);
    }
    return sqlite3_stmt_readonly(stmt) != 0;
}

QVariant DkServiceStore::value(const QString& sql, const QVariantList& args) {
    QList<Row> rows;
    if (!exec(sql, args, &rows) || rows.isEmpty() || rows.first().isEmpty())
        return QVariant();
    return rows.first().first();
}

qint64 DkServiceStore::insert(const QString& sql, const QVariantList& args) {
    if (!exec(sql, args))
        return 0;
    return sqlite3_last_insert_rowid(connection()->db);
}

int DkServiceStore::update(const QString& sql, const QVariantList& args) {
    if (!exec(sql, args))
        return -1;
    return sqlite3_changes(connection()->db);
}

int DkServiceStore::changes() {
    Connection* c = connection();
    return c ? sqlite3_changes(c->db) : 0;
}

bool DkServiceStore::transaction(const std::function<bool()>& fn, bool durable) {
    Connection* c = connection();
    if (!c)
        return false;
    if (!sqlite3_get_autocommit(c->db))
        return fn(); // already inside one: the outer transaction decides
    std::lock_guard<std::recursive_mutex> turn(m_writeLock);
    struct Durable {
        DkServiceStore* store;
        Connection* c;
        bool on;
        ~Durable() {
            if (on)
                store->run(c, "PRAGMA synchronous=NORMAL", {}, nullptr);
        }
    } durability{this, c, durable && run(c, "PRAGMA synchronous=FULL", {}, nullptr)};
    if (!run(c, "BEGIN IMMEDIATE", {}, nullptr))
        return false;
    if (fn() && run(c, "COMMIT", {}, nullptr))
        return true;
    const bool full = t_lastFull;
    if (!sqlite3_get_autocommit(c->db))
        run(c, "ROLLBACK", {}, nullptr);
    t_lastFull = full;
    return false;
}

bool DkServiceStore::isEmpty() {
    return value("SELECT COUNT(*) FROM users").toLongLong() == 0;
}

void DkServiceStore::recordTransfer(qint64 user, qint64 file, qint64 offset, qint64 length, qint64 started,
                                    bool complete) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_transfers.size() < size_t(maxOneTimeRows))
        m_transfers.push_back({user, file, offset, length, started, complete});
}

bool DkServiceStore::flushTransfers() {
    std::vector<Transfer> batch;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        batch.swap(m_transfers);
    }
    if (batch.empty())
        return true;
    return transaction([&] {
        for (const Transfer& t : batch) {
            if (!exec(
                    "INSERT INTO transfers (user_id, file_id, direction, offset, length, started, complete) "
                    "VALUES (?, ?, 'down', ?, ?, ?, ?)",
                    {t.user, t.file, t.offset, t.length, t.started, t.complete ? 1 : 0}))
                return false;
        }
        return true;
    });
}

bool DkServiceStore::prune(qint64 now) {
    // One transaction (one sync to disk) for the whole round.
    return transaction([&] {
        bool ok = flushTransfers();
        // Expired one-time codes go first; then, should a flood have outrun expiry, the oldest beyond the
        // cap.
        for (const char* table : {"ssids", "randcodes", "tickets"}) {
            ok = ok &&
                 exec(QStringLiteral("DELETE FROM %1 WHERE expires < ?").arg(QLatin1String(table)), {now});
            // Counted by the rows there, not by row ids: rows deleted before (a peer's own
            // pushed out by its newer ones) leave no room taken.
            ok =
                ok &&
                exec(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 ORDER BY rowid DESC "
                                    "LIMIT -1 OFFSET ?)")
                         .arg(QLatin1String(table)),
                     {maxOneTimeRows});
        }
        ok = ok && exec("DELETE FROM sessions WHERE expires < ?", {now});
        // Download records are kept for a day, and at most maxOneTimeRows of them.
        ok = ok && exec("DELETE FROM transfers WHERE started < ?", {now - 24 * 3600});
        ok = ok &&
             exec("DELETE FROM transfers WHERE id <= (SELECT MAX(id) FROM transfers) - ?", {maxOneTimeRows});
        // Finished uploads answer their state for a day after they were started.
        ok = ok && exec("DELETE FROM uploads WHERE done = 1 AND created < ?", {now - 24 * 3600});
        return ok;
    });
}

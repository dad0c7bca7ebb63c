#include "dkservicestore.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <sqlite3.h>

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
)SQL";

} // namespace

DkServiceStore::~DkServiceStore() {
    if (m_db)
        sqlite3_close(m_db);
}

bool DkServiceStore::open(const QString& dataDir, QString& error) {
    QDir dir(dataDir);
    if (!dir.mkpath(".") || !dir.mkpath("blobs") || !dir.mkpath("uploads")) {
        error = QStringLiteral("cannot create the data folder %1").arg(dataDir);
        return false;
    }
    m_dataDir = dir.absolutePath();
    const QByteArray path = QFile::encodeName(dir.filePath("zebdocs.sqlite"));
    if (sqlite3_open_v2(path.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = QStringLiteral("cannot open the database: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA foreign_keys=ON");
    return createSchema(error);
}

bool DkServiceStore::createSchema(QString& error) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = QStringLiteral("cannot create the schema: %1").arg(QString::fromUtf8(message));
        sqlite3_free(message);
        return false;
    }
    return true;
}

QString DkServiceStore::writeBlob(const QByteArray& content) {
    QByteArray raw(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), 4);
    const QString name = QStringLiteral("b") + QString::fromLatin1(raw.toHex());
    QFile file(blobPath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(content) != content.size() ||
        !file.flush())
        return QString();
    return name;
}

QString DkServiceStore::blobPath(const QString& blobName) const {
    return m_dataDir + "/blobs/" + blobName;
}

QString DkServiceStore::uploadPartPath(const QString& uploadId) const {
    return m_dataDir + "/uploads/" + uploadId + ".part";
}

bool DkServiceStore::exec(const QString& sql, const QVariantList& args, QList<Row>* rows) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), text.size(), &stmt, nullptr) != SQLITE_OK) {
        QTextStream(stderr) << "database: " << sqlite3_errmsg(m_db) << Qt::endl;
        return false;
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
            sqlite3_bind_text(stmt, i + 1, s.constData(), s.size(), SQLITE_TRANSIENT);
        }
        }
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!rows)
            continue;
        Row row;
        const int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.append(qint64(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            default:
                row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                             sqlite3_column_bytes(stmt, c)));
            }
        }
        rows->append(row);
    }
    if (rc != SQLITE_DONE)
        QTextStream(stderr) << "database: " << sqlite3_errmsg(m_db) << Qt::endl;
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

QVariant DkServiceStore::value(const QString& sql, const QVariantList& args) {
    QList<Row> rows;
    if (!exec(sql, args, &rows) || rows.isEmpty() || rows.first().isEmpty())
        return QVariant();
    return rows.first().first();
}

qint64 DkServiceStore::insert(const QString& sql, const QVariantList& args) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!exec(sql, args))
        return 0;
    return sqlite3_last_insert_rowid(m_db);
}

int DkServiceStore::update(const QString& sql, const QVariantList& args) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!exec(sql, args))
        return -1;
    return sqlite3_changes(m_db);
}

qint64 DkServiceStore::lastInsertId() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return sqlite3_last_insert_rowid(m_db);
}

int DkServiceStore::changes() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return sqlite3_changes(m_db);
}

bool DkServiceStore::transaction(const std::function<bool()>& fn) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    if (fn() && exec("COMMIT"))
        return true;
    exec("ROLLBACK");
    return false;
}

bool DkServiceStore::isEmpty() {
    return value("SELECT COUNT(*) FROM users").toLongLong() == 0;
}

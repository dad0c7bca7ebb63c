#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <mutex>

struct sqlite3;

/**
 * The service's SQLite database. One connection shared by all request threads and
 * serialised by a recursive lock; every value reaches SQL as a bound parameter.
 * Blobs (file contents) live in files below the data folder, named by the service,
 * never by a user-given name.
 */
class DkServiceStore final {
public:
    using Row = QVariantList;

    DkServiceStore() = default;
    ~DkServiceStore();
    DkServiceStore(const DkServiceStore&) = delete;
    DkServiceStore& operator=(const DkServiceStore&) = delete;

    bool open(const QString& dataDir, QString& error);

    QString dataDir() const { return m_dataDir; }
    QString blobPath(const QString& blobName) const;
    QString uploadPartPath(const QString& uploadId) const;

    /** Writes content as a new blob file; returns its name, or empty on failure. */
    QString writeBlob(const QByteArray& content);

    /** Runs a statement; rows are collected when the statement returns any. */
    bool exec(const QString& sql, const QVariantList& args = {}, QList<Row>* rows = nullptr);
    /** First column of the first row, or an invalid QVariant. */
    QVariant value(const QString& sql, const QVariantList& args = {});
    /** Runs an INSERT and returns the new row id, or 0 when it failed (one lock for both). */
    qint64 insert(const QString& sql, const QVariantList& args);
    /** Runs an UPDATE or DELETE and returns the number of rows it changed, -1 on failure (one lock for both).
     */
    int update(const QString& sql, const QVariantList& args);
    qint64 lastInsertId();
    int changes();

    /** Runs fn inside one transaction under the lock; commits when fn returns true. */
    bool transaction(const std::function<bool()>& fn);

    bool isEmpty();

private:
    bool createSchema(QString& error);

    sqlite3* m_db = nullptr;
    QString m_dataDir;
    std::recursive_mutex m_lock;
};

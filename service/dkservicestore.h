#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <mutex>
#include <vector>

struct sqlite3;

/**
 * The service's SQLite database in WAL mode. Each thread that touches the store gets its
 * own connection (opened on first use, closed with the store), so readers never wait on
 * one another and writers only on SQLite's own write lock. Every value reaches SQL as a
 * bound parameter. Blobs (file contents) live in files below the data folder, named by the
 * service, never by a user-given name.
 *
 * Every call reports failure; after one, lastFailureWasFull() tells a full disk from other
 * faults (for the thread that saw it).
 */
class DkServiceStore final {
public:
    using Row = QVariantList;

    DkServiceStore();
    ~DkServiceStore();
    DkServiceStore(const DkServiceStore&) = delete;
    DkServiceStore& operator=(const DkServiceStore&) = delete;

    bool open(const QString& dataDir, QString& error);

    QString dataDir() const { return m_dataDir; }
    QString blobPath(const QString& blobName) const;
    QString uploadPartPath(const QString& uploadId) const;

    /** Writes content as a new blob file (synced to disk); returns its name, or empty on failure. */
    QString writeBlob(const QByteArray& content);

    /** Runs a statement; rows are collected when the statement returns any. */
    bool exec(const QString& sql, const QVariantList& args = {}, QList<Row>* rows = nullptr);
    /** First column of the first row, or an invalid QVariant (also on failure). */
    QVariant value(const QString& sql, const QVariantList& args = {});
    /** Runs an INSERT and returns the new row id, or 0 when it failed. */
    qint64 insert(const QString& sql, const QVariantList& args);
    /** Runs an UPDATE or DELETE and returns the number of rows it changed, -1 on failure. */
    int update(const QString& sql, const QVariantList& args);
    /** Rows changed by this thread's last statement. */
    int changes();

    /**
     * Runs fn inside one write transaction (BEGIN IMMEDIATE) on this thread's connection;
     * true only when fn returned true and the COMMIT succeeded. Otherwise everything fn
     * wrote is rolled back. A transaction inside another one joins the outer one. A durable
     * one is synced to disk (with everything committed before it) before it returns.
     */
    bool transaction(const std::function<bool()>& fn, bool durable = false);

    bool isEmpty();

    /** True when this thread's last failed call failed because the disk (or its quota) is full. */
    bool lastFailureWasFull() const;
    /** Records a failed file write of this thread (errno), so that a full disk is told apart. */
    static void noteFileFailure(int error);

    /**
     * Deletes spent and expired one-time codes, expired sessions and old transfer records, and
     * keeps each one-time table to at most maxOneTimeRows rows (the oldest go first).
     */
    bool prune(qint64 now);

    /** Notes a finished or broken download; kept in memory and stored by flushTransfers(). */
    void recordTransfer(qint64 user, qint64 file, qint64 offset, qint64 length, qint64 started,
                        bool complete);
    /** Stores the noted downloads in one transaction (a full disk drops them: they are records only). */
    bool flushTransfers();
    static constexpr int maxOneTimeRows = 20000;

private:
    struct Connection;
    Connection* connection();
    bool run(Connection* c, const QByteArray& sql, const QVariantList& args, QList<Row>* rows);
    bool isReadOnly(Connection* c, const QByteArray& sql);
    bool createSchema(QString& error);

    const quint64 m_id;
    QString m_dataDir;
    QByteArray m_path;
    /**
     * Writers take turns here rather than in SQLite's busy handler, which sleeps in growing
     * steps (up to 100 ms) while another connection writes.
     */
    std::recursive_mutex m_writeLock;
    std::mutex m_lock; // guards m_connections and m_transfers
    std::vector<Connection*> m_connections;
    struct Transfer {
        qint64 user, file, offset, length, started;
        bool complete;
    };
    std::vector<Transfer> m_transfers;
};

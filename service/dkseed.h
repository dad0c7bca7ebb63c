#pragma once

#include "dkservicestore.h"

/**
 * The demo data set: users for each login type and for each sign-in failure the service
 * can produce, and documents of every kind, among them one of 64 MiB whose content is
 * generated here. Blobs are written once and shared by the demo users' file entries.
 */
class DkSeed final {
public:
    explicit DkSeed(DkServiceStore& store);

    bool run(QString& error);

    static constexpr qint64 bigFileSize = qint64(64) << 20;

    /** The byte pattern of the big file (a xorshift stream); tests regenerate it to compare. */
    static void bigFilePattern(quint64& state, char* out, qint64 size);

private:
    qint64 addUser(const QString& name, const QString& extraColumns = QString(),
                   const QVariantList& extra = {});
    bool addIdentity(int type, const QString& identity, qint64 user, const QString& password = QString(),
                     bool needsCaptcha = false, const QString& role = QString());
    /** Writes content as the blob of a demo document; false when it cannot be stored. */
    bool addBlob(const QString& name, const QByteArray& content, qint64 folder);
    QString writeBigBlob(QString& sha);
    bool addDocuments(qint64 user);
    /** Removes the blobs written so far; returns false. */
    bool fail();

    struct Blob {
        QString name;
        QString blob;
        qint64 size = 0;
        QString sha;
        qint64 folder = -1; // -1: group root, else index in the folder list
    };
    DkServiceStore& m_store;
    QList<Blob> m_blobs;
    QStringList m_avatars;
};

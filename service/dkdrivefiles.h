#pragma once

#include "dkservicecontext.h"

/**
 * The records of groups, folders and files that every group of drive routes works on: who
 * owns what, the API's item object, free names, and new files stored from their content.
 */
class DkDriveFiles final {
public:
    explicit DkDriveFiles(DkServiceContext& ctx);

    /** Where a new folder or file goes, as the request body names it. */
    struct Place {
        qint64 group = 0;
        qint64 parent = 0;
        QString name;
    };
    /** Reads the body and its group, parent and name (under nameKey); a bad id or name is answered. */
    static bool readPlace(DkHttpRequest& request, DkHttpResponse& response, const char* nameKey,
                          QJsonObject& body, Place& place);

    /** True when the user owns the folder; otherwise the 404 is answered. */
    bool findFolder(qint64 user, qint64 groupId, qint64 parentId, DkHttpResponse& response);
    /** fileId when the user owns that file or folder, else 0. */
    qint64 fileOfUser(qint64 user, qint64 fileId);

    /** The API's item object of file row id, or an empty object. */
    QJsonObject item(qint64 fileId, const DkHttpRequest& request);

    /**
     * Stores content already in a file at sourcePath as a new file; sourcePath is moved away.
     * With uploadId, that upload is marked done in the same transaction. 0 on failure, when
     * the content is back at sourcePath.
     */
    qint64 addFile(qint64 groupId, qint64 parentId, const QString& name, const QString& sourcePath,
                   QString& error, const QString& uploadId = QString());

    /** The first name of the form "a (n).txt" that is free in the folder (255 bytes at most). */
    QString freeName(qint64 groupId, qint64 parentId, const QString& name);

private:
    bool ownsGroup(qint64 user, qint64 groupId);
    bool isFolder(qint64 groupId, qint64 parentId);

    DkServiceContext& m_ctx;
};

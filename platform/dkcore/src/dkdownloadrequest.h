#pragma once

#include <QString>

namespace DkCore {

/** One file of a downloadFiles() call, read from the record the page handed over. */
struct DkDownloadRequest {
    QString fileId;
    QString groupId;
    QString fileName;
    qint64 fileSize = -1; // as the page announced it; -1 when absent
    QString historyId;
    QString saveDir;

    /** Reads a record text; false (with why) when it cannot be downloaded as given. */
    static bool parse(const QString& record, const QString& dir, DkDownloadRequest& out, QString& why);
};

} // namespace DkCore

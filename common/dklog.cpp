#include "dklog.h"

#include "dkfolders.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace DkAllCommon {

namespace {

constexpr int kKeptLogFiles = 7;

// Opens the file for appending; reports whether this call created it.
int openForAppend(const QByteArray& path, bool& created) {
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    return fd;
}

bool writeAll(int fd, const QByteArray& bytes) {
    // O_APPEND makes a single write atomic with respect to other appenders.
    const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    return n == bytes.size();
}

} // namespace

QString logLine(const QTime& t, const QString& text) {
    return QStringLiteral("%1:%2:%3.%4 %5\n")
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second())
        .arg(t.msec())
        .arg(text);
}

QString getLogFilePath() {
    return getLogFolder() + QDate::currentDate().toString(QStringLiteral("yy-M-d")) + QStringLiteral(".log");
}

void writeLog(const QString& text) {
    appendLogLine(logLine(QTime::currentTime(), text).toUtf8());
}

void appendLogLine(const QByteArray& line) {
    try {
        const QByteArray path = QFile::encodeName(getLogFilePath());
        bool created = false;
        const int fd = openForAppend(path, created);
        if (fd < 0) {
            qDebug() << "create log folder or file failed" << line;
            return;
        }
        writeAll(fd, line);
        ::close(fd);
        if (created)
            removeOldLogs();
    } catch (const std::exception& e) {
        qDebug() << "writeLog:" << e.what() << line;
    } catch (...) {
        qDebug() << "writeLog: unknown failure" << line;
    }
}

void removeOldLogs() {
    QDir dir(getLogFolder());
    QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::NoSort);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return b.lastModified() < a.lastModified(); });
    for (int i = kKeptLogFiles; i < files.size(); ++i)
        dir.remove(files.at(i).fileName());
}

} // namespace DkAllCommon

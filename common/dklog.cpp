#include "dklog.h"

#include "dkfolders.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

bool needsEscape(char16_t c) {
    return (c < 0x20 && c != u'\t') || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

void appendEscape(QString& out, char16_t c) {
    if (c == u'\n') {
        out += QLatin1String("\\n");
    } else if (c == u'\r') {
        out += QLatin1String("\\r");
    } else {
        const bool wide = c > 0xff;
        out += QLatin1String(wide ? "\\u" : "\\x");
        out += QString::number(c, 16).rightJustified(wide ? 4 : 2, QLatin1Char('0'));
    }
}

// Tells once that lines are lost; a failing log must not flood stderr.
void reportLostLines(const QString& why) {
    static std::atomic<bool> told{false};
    if (told.exchange(true))
        return;
    if (dataFolderUnwritable())
        return;
    std::fprintf(stderr, "zebdocs: log lines are not kept: %s\n", why.toLocal8Bit().constData());
}

bool writeAll(int fd, const QByteArray& bytes) {
    // O_APPEND makes a single write atomic with respect to other appenders.
    const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    return n == bytes.size();
}

} // namespace

QString escapeLogText(const QString& text) {
    const auto first =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return needsEscape(c.unicode()); });
    if (first == text.cend())
        return text;
    QString out = text.left(first - text.cbegin());
    out.reserve(text.size() + 16);
    for (auto it = first; it != text.cend(); ++it) {
        if (needsEscape(it->unicode()))
            appendEscape(out, it->unicode());
        else
            out += *it;
    }
    return out;
}

QString logLine(const QTime& t, const QString& text) {
    return QStringLiteral("%1:%2:%3.%4 %5\n")
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second())
        .arg(t.msec())
        .arg(escapeLogText(text));
}

QString getLogFilePath() {
    return getLogFolder() + QDate::currentDate().toString(QStringLiteral("yy-M-d")) + QStringLiteral(".log");
}

void writeLog(const QString& text) {
    appendLogLine(logLine(QTime::currentTime(), text).toUtf8());
}

void writeLogAndDebug(const QString& text) {
    qDebug().noquote() << text;
    writeLog(text);
}

void appendLogLine(const QByteArray& line) {
    try {
        const QString path = getLogFilePath();
        bool created = false;
        const int fd = openForAppend(QFile::encodeName(path), created);
        if (fd < 0) {
            reportLostLines(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        writeAll(fd, line);
        ::close(fd);
        if (created)
            removeOldLogs();
    } catch (const std::exception& e) {
        reportLostLines(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportLostLines(QStringLiteral("unknown failure"));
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

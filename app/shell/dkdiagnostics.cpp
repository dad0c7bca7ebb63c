#include "dkdiagnostics.h"

#include "dkappexport.h"
#include "dkclientdescription.h"
#include "dkclientidentity.h"
#include "dkcrashdumps.h"
#include "dkfolders.h"
#include "dkosinfo.h"
#include "dkredaction.h"
#include "dksettings.h"
#include "dksystemstats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSysInfo>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>

namespace {

constexpr int kLogDays = 7;
constexpr qint64 kMaxLogBytes = 32 * 1024 * 1024; // per file: a runaway log is cut at its start
const char kMonitorMark[] = "cpu: ";

QByteArray redactedText(const QByteArray& bytes) {
    return DkAllCommon::redactSecrets(QString::fromUtf8(bytes)).toUtf8();
}

QString folderOrEmpty(QString (*getter)()) {
    try {
        return getter();
    } catch (const std::exception&) {
        return QString();
    }
}

QByteArray clientDescription() {
    QByteArray text;
    text += "version: " + QByteArray(DkAllCommon::getClientVersion()) + '\n';
    text += "channel: " + QByteArray(DkAllCommon::getChannelId()) + '\n';
    text += "client description: " + DkAllCommon::getClientDescription().toUtf8() + '\n';
    text += "executable folder: " + DkAllCommon::executableFolder().toUtf8() + '\n';
    text += "data folder: " + DkAllCommon::rootFolder().toUtf8() + '\n';
    text += "settings file: " + DkAllCommon::settingsFilePath().toUtf8() + '\n';
    // The service's addresses only; the keys of the settings file stay out.
    text += "drive: " + DkAllCommon::driveOrigin().toUtf8() + '\n';
    text += "account: " + DkAllCommon::accountOrigin().toUtf8() + '\n';
    text += "payment: " + DkAllCommon::paymentOrigin().toUtf8() + '\n';
    text += "web home: " + DkAllCommon::webHomeOrigin().toUtf8() + '\n';
    text += "Qt: " + QByteArray(qVersion()) + '\n';
    return text;
}

QByteArray systemDescription() {
    QByteArray text;
    text += "os: " + DkOs::osReleasePrettyName(QStringLiteral("/")).toUtf8() + '\n';
    text += "kernel: " + QSysInfo::kernelType().toUtf8() + ' ' + QSysInfo::kernelVersion().toUtf8() + '\n';
    text += "architecture: " + QSysInfo::currentCpuArchitecture().toUtf8() + '\n';
    text += "processors: " + QByteArray::number(QThread::idealThreadCount()) + '\n';
    DkMemoryStatus memory;
    if (DkOs::readMemoryStatus(QStringLiteral("/"), memory)) {
        text += "memory total: " + QByteArray::number(memory.totalBytes / (1024 * 1024)) +
                " MiB, available: " + QByteArray::number(memory.availableBytes / (1024 * 1024)) + " MiB\n";
    }
    for (const DkFileSystem& fs : DkOs::localFileSystems(QStringLiteral("/"))) {
        quint64 total = 0;
        quint64 free = 0;
        if (DkOs::queryFileSystemSpace(fs.mountPoint, total, free)) {
            text += "disk " + fs.mountPoint.toUtf8() + ": " + QByteArray::number(total / (1024 * 1024)) +
                    " MiB, free " + QByteArray::number(free / (1024 * 1024)) + " MiB\n";
        }
    }
    text += "session type: " + qgetenv("XDG_SESSION_TYPE") + '\n';
    text += "desktop: " + qgetenv("XDG_CURRENT_DESKTOP") + '\n';
    return text;
}

QByteArray preferences() {
    const QString folder = folderOrEmpty(&DkAllCommon::getPrefFolder);
    QFile file(folder + QStringLiteral("preference.json"));
    if (folder.isEmpty() || !file.open(QIODevice::ReadOnly))
        return "(no preferences file)\n";
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 20), &error);
    if (error.error != QJsonParseError::NoError)
        return "(the preferences file is no JSON document: " + error.errorString().toUtf8() + ")\n";
    const QJsonValue redacted = DkAllCommon::redactSecrets(
        document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    return redacted.isArray() ? QJsonDocument(redacted.toArray()).toJson()
                              : QJsonDocument(redacted.toObject()).toJson();
}

QByteArray crashDumps() {
    const QString folder = DkCrashDumps::folder();
    if (folder.isEmpty())
        return "folder: (none: there is no home folder)\n(no crash dumps)\n";
    QByteArray text = "folder: " + folder.toUtf8() + '\n';
    if (!QFileInfo(folder).isDir())
        return text + "(the folder does not exist: no crash dumps)\n";
    const QFileInfoList files = DkCrashDumps::list(folder);
    if (files.isEmpty())
        text += "(no crash dumps)\n";
    for (const QFileInfo& file : files) {
        // Only the name, the time and the size: a dump holds the whole memory of the client.
        text += file.fileName().toUtf8() + '\t' + file.lastModified().toString(Qt::ISODate).toUtf8() + '\t' +
                QByteArray::number(file.size()) + " bytes\n";
    }
    return text;
}

// ustar: a 512-byte header per member, the content padded to 512 bytes, two empty blocks.
// A value too large for the field's size - 1 octal digits is written as the largest that fits.
void appendOctal(char* field, int size, quint64 value) {
    const int digits = size - 1;
    const quint64 largest = digits >= 21 ? ~quint64(0) : (quint64(1) << (3 * digits)) - 1;
    char text[24];
    std::snprintf(text, sizeof text, "%0*llo", digits, static_cast<unsigned long long>(qMin(value, largest)));
    std::memcpy(field, text, size_t(size)); // digits and the closing NUL
}

void appendMember(QByteArray& tar, const QString& path, const QByteArray& content, const QDateTime& modified,
                  bool directory) {
    char header[512] = {};
    const QByteArray name = path.toUtf8();
    std::memcpy(header, name.constData(), size_t(std::min<qsizetype>(name.size(), 99)));
    appendOctal(header + 100, 8, directory ? 0700 : 0600);
    appendOctal(header + 108, 8, 0);
    appendOctal(header + 116, 8, 0);
    appendOctal(header + 124, 12, directory ? 0 : quint64(content.size()));
    appendOctal(header + 136, 12, quint64(std::max<qint64>(0, modified.toSecsSinceEpoch())));
    std::memset(header + 148, ' ', 8);
    header[156] = directory ? '5' : '0';
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    unsigned sum = 0;
    for (unsigned char c : header)
        sum += c;
    std::snprintf(header + 148, 8, "%06o", sum);
    tar.append(header, sizeof header);
    if (directory)
        return;
    tar.append(content);
    tar.append(QByteArray((512 - content.size() % 512) % 512, '\0'));
}

QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}

} // namespace

QString DkDiagnostics::defaultPath(const QDateTime& now) {
    return QDir::homePath() + QStringLiteral("/zebdocs-diagnostics-") +
           now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".tar.gz");
}

QList<DkDiagnostics::Entry> DkDiagnostics::collect(const QDateTime& now) {
    QList<Entry> entries;
    entries.append(
        {QStringLiteral("README.txt"),
         "ZEBDocs diagnostics, collected " + now.toString(Qt::ISODate).toUtf8() +
             ".\nlogs/: the daily logs of the last seven days; monitor.txt: the system monitor's lines "
             "from them;\nsystem.txt, client.txt: descriptions; preferences.json; crash-dumps.txt: the "
             "crash dumps' names, times and sizes.\nSecrets (session ids, ssid, passwords, codes, "
             "tokens, cookies) are replaced by <removed>.\n",
         now});
    entries.append({QStringLiteral("client.txt"), redactedText(clientDescription()), now});
    entries.append({QStringLiteral("system.txt"), redactedText(systemDescription()), now});
    entries.append({QStringLiteral("preferences.json"), preferences(), now});
    entries.append({QStringLiteral("crash-dumps.txt"), redactedText(crashDumps()), now});

    QByteArray monitor;
    const QString logFolder = folderOrEmpty(&DkAllCommon::getLogFolder);
    const QDateTime since = now.addDays(-kLogDays);
    QFileInfoList logs = logFolder.isEmpty()
                             ? QFileInfoList()
                             : QDir(logFolder).entryInfoList({QStringLiteral("*.log")}, QDir::Files);
    std::sort(logs.begin(), logs.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo& log : logs) {
        if (log.lastModified() < since || log.isSymLink())
            continue;
        QFile file(log.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (file.size() > kMaxLogBytes)
            file.seek(file.size() - kMaxLogBytes);
        const QByteArray text = redactedText(file.readAll());
        entries.append({QStringLiteral("logs/") + log.fileName(), text, log.lastModified()});
        for (const QByteArray& line : text.split('\n')) {
            if (line.contains(kMonitorMark) && line.contains(" totalMemory: "))
                monitor += log.fileName().toUtf8() + ' ' + line + '\n';
        }
    }
    entries.append({QStringLiteral("monitor.txt"),
                    monitor.isEmpty() ? QByteArray("(no monitor lines)\n") : monitor, now});
    return entries;
}

QByteArray DkDiagnostics::archive(const QList<Entry>& entries) {
    const QString root = QStringLiteral("zebdocs-diagnostics/");
    QByteArray tar;
    appendMember(tar, root, QByteArray(), QDateTime::currentDateTime(), true);
    bool logsFolder = false;
    for (const Entry& entry : entries) {
        if (entry.name.startsWith(QLatin1String("logs/")) && !logsFolder) {
            appendMember(tar, root + QStringLiteral("logs/"), QByteArray(), entry.modified, true);
            logsFolder = true;
        }
        appendMember(tar, root + entry.name, entry.content, entry.modified, false);
    }
    tar.append(QByteArray(1024, '\0'));
    return gzip(tar);
}

int DkDiagnostics::run(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QDateTime now = QDateTime::currentDateTime();
    const QString target = argc > 2 ? QFile::decodeName(argv[2]) : defaultPath(now);
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        std::fprintf(stderr, "zebdocs: %s exists; the diagnostics were not written\n",
                     QFile::encodeName(target).constData());
        return 1;
    }
    const QByteArray bundle = archive(collect(now));
    QSaveFile file(target);
    if (bundle.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bundle) != bundle.size() ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) || !file.commit()) {
        std::fprintf(stderr, "zebdocs: cannot write the diagnostics to %s: %s\n",
                     QFile::encodeName(target).constData(), file.errorString().toLocal8Bit().constData());
        return 1;
    }
    std::printf("diagnostics written to %s\n",
                QFile::encodeName(QFileInfo(target).absoluteFilePath()).constData());
    return 0;
}

extern "C" DKAPP_EXPORT int DkRunDiagnostics(int argc, char** argv) {
    return DkDiagnostics::run(argc, argv);
}

#include "dkapi.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace DkApi {

qint64 now() {
    return QDateTime::currentSecsSinceEpoch();
}

QString randomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    for (int i = (bytes / 4) * 4; i < bytes; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString hashToken(const QString& token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString hashSecret(const QString& secret, const QString& salt) {
    return QString::fromLatin1(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secret.toUtf8(),
                                                                  salt.toUtf8(), 20000, 32)
                                   .toHex());
}

bool isWellFormed(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return false;
    }
    return true;
}

QString leftChars(const QString& text, int count) {
    if (count >= text.size())
        return text;
    if (count > 0 && text.at(count - 1).isHighSurrogate())
        --count; // never half of a pair
    return text.left(std::max(count, 0));
}

bool isValidFileName(const QString& name) {
    if (name.isEmpty() || name == "." || name == ".." || name.toUtf8().size() > 255 || !isWellFormed(name))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (c == '/' || c == '\\' || u < 0x20 || (u >= 0x7f && u < 0xa0))
            return false;
        // Bidirectional controls make a name show as something else ("exe.txt" for "txt.exe").
        if (u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) ||
            (u >= 0x2066 && u <= 0x2069))
            return false;
    }
    return true;
}

bool isValidIdentity(const QString& identity) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.@-]{1,64}$"));
    return pattern.match(identity).hasMatch();
}

QString kindOfName(const QString& name) {
    static const QList<QPair<QString, QStringList>> table = {
        {"word", {"doc", "docx", "zeb", "zbt", "dotx", "dot", "rtf", "xml", "docm", "dotm", "zdoc"}},
        {"txt", {"txt", "log"}},
        {"excel",
         {"xls", "zc", "xlsx", "zct", "xlsm", "xlsb", "csv", "xlam", "xltx", "xltm", "xlt", "xla", "xlw",
          "odc", "uxdc", "dbf", "prn", "zxls"}},
        {"ppt", {"ppt", "pptx", "pptm", "ppsx", "ppsm", "pps", "potx", "potm", "pot", "zpt", "zpss"}},
        {"pom", {"pom"}},
        {"pdf", {"pdf"}},
        {"pof", {"pof"}},
        {"pic", {"jpg", "png", "jpeg", "bmp", "svg", "gif"}},
        {"h5", {"h5"}},
        {"zip", {"zip", "rar", "7z", "tar", "iso", "cab", "gz", "z", "jar", "ace"}},
        {"note", {"note"}},
    };
    const QString suffix = QFileInfo(name).suffix().toLower();
    for (const auto& entry : table) {
        if (entry.second.contains(suffix))
            return entry.first;
    }
    return QStringLiteral("other");
}

QByteArray mimeOfName(const QString& name) {
    const QString suffix = QFileInfo(name).suffix().toLower();
    static const QHash<QString, QByteArray> table = {
        {"txt", "text/plain; charset=utf-8"},
        {"log", "text/plain; charset=utf-8"},
        {"csv", "text/csv; charset=utf-8"},
        {"note", "text/plain; charset=utf-8"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"h5", "application/octet-stream"},
    };
    return table.value(suffix, "application/octet-stream");
}

} // namespace DkApi

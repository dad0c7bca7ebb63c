#include "dkfilenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace DkCore {

namespace {

constexpr int kMaxNumber = 9999;

// rename(2) without replacing: link() fails with EEXIST when the name is taken.
bool renameNoReplace(const QString& from, const QString& to, bool& taken) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    taken = false;
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        taken = true;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot rename without replacing: link and unlink instead.
    if (::link(src.constData(), dst.constData()) != 0) {
        taken = errno == EEXIST;
        return false;
    }
    ::unlink(src.constData());
    return true;
}

} // namespace

QString DkFileNames::safeName(const QString& name) {
    QString cleaned = name;
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    cleaned = cleaned.section(QLatin1Char('/'), -1);
    QString plain;
    plain.reserve(cleaned.size());
    for (const QChar c : std::as_const(cleaned)) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            plain.append(c);
    }
    plain = plain.trimmed();
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        return {};
    while (plain.toUtf8().size() > 240) // room for " (9999)" within NAME_MAX
        plain.chop(1);
    return plain;
}

QString DkFileNames::numbered(const QString& name, int n) {
    const QString tag = QStringLiteral(" (%1)").arg(n);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return name + tag;
    return name.left(dot) + tag + name.mid(dot);
}

QString DkFileNames::moveIntoPlace(const QString& from, const QString& dir, const QString& name) {
    const QDir target(dir);
    for (int n = 0; n <= kMaxNumber; ++n) {
        const QString path = target.filePath(n == 0 ? name : numbered(name, n));
        bool taken = false;
        if (renameNoReplace(from, path, taken))
            return path;
        if (!taken)
            return {};
    }
    return {};
}

} // namespace DkCore

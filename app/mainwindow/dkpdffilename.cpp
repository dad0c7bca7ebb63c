#include "dkpdffilename.h"

namespace DkPdfFileName {

namespace {

constexpr int MaxNameBytes = 240;

QString cleaned(const QString& title) {
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            name.append(QLatin1Char('_'));
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            name.append(c);
    }
    name = name.trimmed();
    while (name.toUtf8().size() > MaxNameBytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    name = name.trimmed();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

} // namespace

QString forTitle(const QString& title) {
    QString name = title.trimmed();
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    name = cleaned(name);
    return (name.isEmpty() ? QStringLiteral("document") : name) + QStringLiteral(".pdf");
}

QString forImageUrl(const QUrl& url) {
    const QString name = cleaned(url.fileName());
    return name.isEmpty() ? QStringLiteral("image") : name;
}

} // namespace DkPdfFileName

#include "dkpdffilename.h"

namespace DkPdfFileName {

namespace {

constexpr int MaxNameBytes = 240;

} // namespace

QString forTitle(const QString& title) {
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            name.append(QLatin1Char('_'));
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            name.append(c);
    }
    name = name.trimmed();
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    while (name.toUtf8().size() > MaxNameBytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("document");
    return name + QStringLiteral(".pdf");
}

} // namespace DkPdfFileName

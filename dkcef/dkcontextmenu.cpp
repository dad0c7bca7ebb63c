#include "dkcontextmenu.h"

#include <QCoreApplication>
#include <QUrl>

namespace DkCef {

namespace {

QString text(const char* source) {
    return QCoreApplication::translate("DkContextMenu", source);
}

void addGroup(QList<DkContextMenu::Entry>& entries, const QList<DkContextMenu::Entry>& group) {
    if (group.isEmpty())
        return;
    if (!entries.isEmpty())
        entries.append({DkContextMenu::Separator, QString()});
    entries.append(group);
}

} // namespace

QList<DkContextMenu::Entry> DkContextMenu::entries(const Target& target, Kind kind) {
    QList<Entry> entries;
    if (kind == None)
        return entries;
    if (!target.selection.isEmpty())
        addGroup(entries, {{Copy, text("复制")}});
    if (!target.linkUrl.isEmpty()) {
        QList<Entry> link{{CopyLink, text("复制链接地址")}};
        if (isOpenableLink(target.linkUrl))
            link.prepend({OpenLink, text("在浏览器中打开链接")});
        addGroup(entries, link);
    }
    if (target.image) {
        QList<Entry> image{{CopyImage, text("复制图片")}};
        if (isOpenableLink(target.imageUrl))
            image.append({SaveImage, text("图片另存为...")});
        addGroup(entries, image);
    }
    if (kind == Document)
        addGroup(entries, {{Print, text("打印...")}, {SavePdf, text("另存为 PDF...")}});
    return entries;
}

bool DkContextMenu::isOpenableLink(const QString& url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace DkCef

#include "dkpictures.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

struct KindLook {
    const char* kind;
    QRgb colour;
    const char* label;
};
const KindLook looks[] = {
    {"word", 0xff2b6fd6, "W"},  {"excel", 0xff1f9d55, "X"}, {"ppt", 0xffe0622a, "P"},
    {"pdf", 0xffd93a3a, "PDF"}, {"note", 0xfff2a516, "N"},  {"pom", 0xff6b5ce7, "POM"},
    {"pof", 0xff17a2b8, "POF"}, {"pic", 0xffb14fd1, "图"},  {"h5", 0xffff7a45, "H5"},
    {"zip", 0xff8c6d3f, "ZIP"}, {"txt", 0xff5f6b7a, "TXT"}, {"folder", 0xfff5b83d, ""},
    {"other", 0xff9aa3ad, "?"}, {"home", 0xff2b6fd6, "Z"},
};

} // namespace

DkPictures::DkPictures() {
    for (const KindLook& look : looks)
        m_icons.insert(QString::fromLatin1(look.kind), drawKind(QString::fromLatin1(look.kind)));
}

QByteArray DkPictures::png(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QStringList DkPictures::kinds() {
    QStringList list;
    for (const KindLook& look : looks)
        list.append(QString::fromLatin1(look.kind));
    return list;
}

QByteArray DkPictures::kindIcon(const QString& kind) const {
    return m_icons.value(kind, m_icons.value("other"));
}

QByteArray DkPictures::drawKind(const QString& kind) {
    const KindLook* look = &looks[12];
    for (const KindLook& l : looks) {
        if (kind == QLatin1String(l.kind))
            look = &l;
    }
    // Drawn on a 32-unit grid at twice the size, so that large uses stay sharp.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(2, 2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(look->colour));
    if (kind == "folder") {
        QPainterPath path;
        path.addRoundedRect(QRectF(2, 9, 28, 19), 3, 3);
        path.addRoundedRect(QRectF(2, 6, 12, 8), 2, 2);
        p.drawPath(path.simplified());
        return png(image);
    }
    // A page with a folded corner.
    QPainterPath page;
    page.moveTo(6, 2);
    page.lineTo(21, 2);
    page.lineTo(27, 8);
    page.lineTo(27, 30);
    page.lineTo(6, 30);
    page.closeSubpath();
    p.drawPath(page);
    p.setBrush(QColor(255, 255, 255, 110));
    QPainterPath fold;
    fold.moveTo(21, 2);
    fold.lineTo(21, 8);
    fold.lineTo(27, 8);
    fold.closeSubpath();
    p.drawPath(fold);
    const QString label = QString::fromUtf8(look->label);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setBold(true);
    font.setPixelSize(label.size() >= 3 ? 8 : 13);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(6, 10, 21, 18), Qt::AlignCenter, label);
    return png(image);
}

QByteArray DkPictures::avatar(qint64 userId, const QString& displayName) {
    static const QRgb palette[] = {0xff2b6fd6, 0xff1f9d55, 0xffe0622a, 0xff6b5ce7,
                                   0xff17a2b8, 0xffb14fd1, 0xffd93a3a};
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(palette[quint64(userId) % (sizeof palette / sizeof palette[0])]));
    p.drawEllipse(QRectF(0, 0, 96, 96));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(44);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 96, 96), Qt::AlignCenter, displayName.left(1));
    return png(image);
}

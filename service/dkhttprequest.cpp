#include "dkhttprequest.h"

#include <QUrl>
#include <QUrlQuery>

bool DkHttpRequest::readBody(qint64 maxBytes, QByteArray& out) const {
    out.clear();
    if (bodyTooLarge || contentLength > maxBytes)
        return false;
    out = body;
    return true;
}

bool DkHttpRequest::setTarget(const QByteArray& target) {
    if (!target.startsWith('/'))
        return false;
    const int q = target.indexOf('?');
    rawPath = q < 0 ? target : target.left(q);
    path = QUrl::fromPercentEncoding(rawPath);
    for (const QChar c : std::as_const(path)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false; // a NUL or line break in a path is never a real name
    }
    query.clear();
    if (q >= 0) {
        const QUrlQuery items(QString::fromUtf8(target.mid(q + 1)));
        for (const auto& item : items.queryItems(QUrl::FullyDecoded)) {
            if (!query.contains(item.first))
                query.insert(item.first, item.second);
        }
    }
    return true;
}

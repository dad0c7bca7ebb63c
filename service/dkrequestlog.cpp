#include "dkrequestlog.h"

#include <QRegularExpression>

namespace DkRequestLog {

namespace {

bool needsEscape(char16_t u) {
    return u < 0x21 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == '\\' || u == 0x061c || u == 0x200e ||
           u == 0x200f || u == 0x2028 || u == 0x2029 || (u >= 0x202a && u <= 0x202e) ||
           (u >= 0x2066 && u <= 0x2069) || u == 0xfeff;
}

} // namespace

QString escape(const QString& text) {
    bool plain = true;
    for (const QChar c : text)
        plain = plain && !needsEscape(c.unicode());
    if (plain)
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!needsEscape(u)) {
            out += c;
            continue;
        }
        const QString hex = QString::number(u, 16).toUpper();
        out += u < 0x100 ? QStringLiteral("\\x") + hex.rightJustified(2, '0')
                         : QStringLiteral("\\u") + hex.rightJustified(4, '0');
    }
    return out;
}

QString loggedPath(const QString& path) {
    static const QRegularExpression token(QStringLiteral("/[A-Za-z0-9_-]{16,}"));
    QString out = path.left(200);
    // Only a path with a long enough segment can hold a token: most paths skip the expression.
    int run = 0, longest = 0;
    for (const QChar c : std::as_const(out)) {
        run = c == '/' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    if (longest >= 16)
        out.replace(token, QStringLiteral("/*"));
    return escape(out);
}

QByteArray line(const QString& time, const QByteArray& method, const QString& path, int status, qint64 sent,
                const QString& errCode, qint64 ms) {
    // Built piece by piece: a "%1" in a path must stay as it is (chained arg() would fill it in).
    QString out = time;
    out += ' ';
    out += escape(QString::fromLatin1(method.left(16)));
    out += ' ';
    out += loggedPath(path);
    out += ' ';
    out += QString::number(status);
    out += ' ';
    out += sent < 0 ? QStringLiteral("aborted") : QString::number(sent);
    if (!errCode.isEmpty()) {
        out += ' ';
        out += escape(errCode);
    }
    out += ' ';
    out += QString::number(ms);
    out += QStringLiteral("ms\n");
    return out.toUtf8();
}

} // namespace DkRequestLog

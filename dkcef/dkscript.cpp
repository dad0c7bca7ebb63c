#include "dkscript.h"

#include <QStringList>

namespace DkCef {

namespace {

bool isIdentifierStart(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$';
}

bool isIdentifierPart(QChar c) {
    return isIdentifierStart(c) || (c >= u'0' && c <= u'9');
}

bool isIdentifier(QStringView part) {
    if (part.isEmpty() || !isIdentifierStart(part.front()))
        return false;
    for (const QChar c : part) {
        if (!isIdentifierPart(c))
            return false;
    }
    return true;
}

} // namespace

bool DkScript::isCallbackName(const QString& name) {
    if (name.isEmpty() || name.size() > 256)
        return false;
    for (const QStringView part : QStringView(name).split(u'.')) {
        if (!isIdentifier(part))
            return false;
    }
    return true;
}

QString DkScript::singleQuoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\'':
            out += QStringLiteral("\\'");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString DkScript::callbackCall(const QString& callback, const QString& result, bool base64) {
    if (!isCallbackName(callback))
        return QString();
    const QString argument = base64 ? QString::fromLatin1(result.toUtf8().toBase64()) : singleQuoted(result);
    return QStringLiteral("%1('%2')").arg(callback, argument);
}

QString DkScript::plainCall(const QString& callback, const QString& argument) {
    if (!isCallbackName(callback))
        return QString();
    return callback + u'(' + argument + u')';
}

QString DkScript::logSummary(const QString& js) {
    const qsizetype paren = js.indexOf(u'(');
    const QString name = paren > 0 ? js.left(paren) : QString();
    return QStringLiteral("%1 (%2 chars)")
        .arg(isCallbackName(name) ? name : QStringLiteral("script"))
        .arg(js.size());
}

} // namespace DkCef

#pragma once

#include <QString>

namespace DkCef {

/**
 * Script that the native side builds from names and texts given by pages: answers to
 * the page are calls of a page function, and only plain names may become such calls.
 */
class DkScript final {
public:
    /** True for an identifier or a dotted path of identifiers ("cb", "app.events.onDrop"). */
    static bool isCallbackName(const QString& name);

    /** text as the content of a single-quoted script string. */
    static QString singleQuoted(const QString& text);

    /** "callback('result')", result as its UTF-8 Base64 when base64; empty when callback
     *  is no callback name. */
    static QString callbackCall(const QString& callback, const QString& result, bool base64);

    /** "callback(argument)" with argument written as it stands; empty for a bad callback name. */
    static QString plainCall(const QString& callback, const QString& argument);

    /** A log line for js naming the function it calls and its size, never its arguments. */
    static QString logSummary(const QString& js);
};

} // namespace DkCef

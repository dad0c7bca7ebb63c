#include "dkhttphead.h"

#include <algorithm>
#include <cstring>
#include <microhttpd.h>

namespace {

/** True when [from, to) holds only what the library leaves of line ends: one or two NULs per line, lines
 * times. */
bool onlyLineEnds(const char* from, const char* to, int lines) {
    if (to < from + lines || to > from + 2 * lines)
        return false;
    return std::all_of(from, to, [](char ch) { return ch == 0; });
}

/** A header value holds no control character but a tab (a bare CR or a NUL cut it short otherwise). */
bool isFieldValue(const char* value, size_t size) {
    return std::none_of(value, value + size, [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

} // namespace

namespace DkHttpHead {

bool isToken(const QByteArray& text) {
    static const QByteArray marks("!#$%&'*+-.^_`|~");
    if (text.isEmpty())
        return false;
    for (const char ch : text) {
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              marks.contains(ch)))
            return false;
    }
    return true;
}

bool isSound(MHD_Connection* connection, const char* method, const char* target, size_t targetLength,
             const char* version, size_t headSize, DkHttpRequest& request) {
    const char* const end = method + headSize;
    if (!target || !version || !(method < target && target < version && version < end))
        return false;
    // "METHOD SP+ target SP version": the library ends the method with a NUL, skips spaces, and
    // ends the target with a NUL where the version begins.
    const char* p = method + strlen(method);
    if (p >= target || *p != 0 || !std::all_of(p + 1, target, [](char ch) { return ch == ' '; }))
        return false;
    if (target + targetLength + 1 != version)
        return false;
    struct Walk {
        const char* previous;
        int hosts = 0;
        bool sound = true;
        bool lengthsDiffer = false;
        DkHttpRequest* request;
    } walk{version + strlen(version), 0, true, false, &request};
    MHD_get_connection_values_n(
        connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value,
           size_t valueSize) -> MHD_Result {
            auto* w = static_cast<Walk*>(cls);
            if (!key || !value || !onlyLineEnds(w->previous, key, 1) ||
                !isToken(QByteArray::fromRawData(key, int(keySize))) || !isFieldValue(value, valueSize)) {
                w->sound = false;
                return MHD_NO;
            }
            w->previous = value + valueSize;
            const QByteArray name = QByteArray(key, int(keySize)).toLower();
            const QByteArray v = QByteArray(value, int(valueSize)).trimmed();
            auto& headers = w->request->headers;
            if (name == "host")
                ++w->hosts;
            if (headers.contains(name) && name != "content-length")
                headers[name] += ", " + v;
            else if (headers.contains(name) && headers[name] != v)
                w->lengthsDiffer = true; // two different lengths: refuse rather than guess
            else
                headers.insert(name, v);
            return MHD_YES;
        },
        &walk);
    // The last line end and the empty line after it.
    if (!walk.sound || walk.lengthsDiffer || !onlyLineEnds(walk.previous, end, 2))
        return false;
    // HTTP/1.1 names its host once; an HTTP/1.0 request may leave it out.
    return walk.hosts == 1 || (walk.hosts == 0 && qstrcmp(version, MHD_HTTP_VERSION_1_1) != 0);
}

} // namespace DkHttpHead

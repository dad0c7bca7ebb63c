#pragma once

#include <QString>

namespace DkCore {

/** Local file names for what the service calls a file. */
class DkFileNames final {
public:
    /** name reduced to one plain path component ("../x" -> "x"); empty when nothing usable is left. */
    static QString safeName(const QString& name);

    /** "a.txt" -> "a (n).txt"; names without a suffix or starting with a dot get " (n)" at the end. */
    static QString numbered(const QString& name, int n);

    /**
     * Moves the finished file at from into dir under name, or under the first free
     * numbered name; an existing file is never replaced, even one that appears while
     * this runs. Returns the final path, or empty when no name could be taken.
     */
    static QString moveIntoPlace(const QString& from, const QString& dir, const QString& name);
};

} // namespace DkCore

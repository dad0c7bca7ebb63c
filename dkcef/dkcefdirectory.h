#pragma once

#include <QString>

namespace DkCef {

/** Where the browser runtime library is looked for. */
class DkCefDirectory final {
public:
    static constexpr const char* LibraryName = "libcef.so";

    /** findIn() for the folder of the running executable. */
    static QString find();

    /** moduleDir + "3rdparty/cef" when that folder exists, else the "cefDir" preference
     *  when it names an existing folder, else empty. */
    static QString findIn(const QString& moduleDir);

    /** The full path tried first for the runtime library in dir. */
    static QString libraryPath(const QString& dir);
};

} // namespace DkCef

#pragma once

#include <QString>

/** A fixture tree of this folder's fixtures/ (OS_FIXTURES is set by CMakeLists.txt). */
inline QString fixture(const char* name) {
    return QStringLiteral(OS_FIXTURES "/") + QLatin1String(name);
}

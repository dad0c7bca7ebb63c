#pragma once

#include "cef_string.h"

#include <QString>

// Strings between the CEF-shaped API (UTF-16 CefString) and Qt.
namespace cefqt {

inline CefString str(const QString& s) {
    return CefString(s.toStdU16String());
}

inline QString qstr(const CefString& s) {
    return QString::fromStdU16String(s.ToString16());
}

inline QString qstr(const cef_string_t& s) {
    return QString::fromStdU16String(s.str);
}

} // namespace cefqt

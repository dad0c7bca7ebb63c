#pragma once

#include "cef_string.h"

#include <QString>

namespace DkCef {

inline QString toQString(const CefString& text) {
    return QString::fromStdU16String(text.ToString16());
}

inline CefString toCefString(const QString& text) {
    return CefString(text.toStdU16String());
}

} // namespace DkCef

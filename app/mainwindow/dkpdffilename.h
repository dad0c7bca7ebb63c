#pragma once

#include <QString>

/** The file name proposed for a page saved as PDF. Pure. */
namespace DkPdfFileName {

/**
 * From the tab's title, cleaned as download names are (no control characters, trimmed, at
 * most 240 bytes before the suffix), except that a path separator becomes "_" rather than
 * cutting the title; "document" when nothing usable is left. Ends in ".pdf".
 */
QString forTitle(const QString& title);

} // namespace DkPdfFileName

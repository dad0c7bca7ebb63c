#pragma once

#include <QString>
#include <QUrl>

/** The file names proposed for a page saved as PDF and an image of it saved. Pure. */
namespace DkPdfFileName {

/**
 * From the tab's title, cleaned as download names are (no control characters, trimmed, at
 * most 240 bytes before the suffix), except that a path separator becomes "_" rather than
 * cutting the title; "document" when nothing usable is left. Ends in ".pdf".
 */
QString forTitle(const QString& title);

/** The last segment of the image's path, cleaned the same way; "image" when there is none. */
QString forImageUrl(const QUrl& url);

} // namespace DkPdfFileName

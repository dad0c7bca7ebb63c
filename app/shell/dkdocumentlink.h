#pragma once

#include <QString>
#include <QStringList>

/**
 * Links that name one document of the service, as the desktop hands them to the client:
 * "zebdocs://open?file=ID" (the scheme the menu entry registers) and the service's own
 * document address "<drive origin>/doc/ID" (any query, no other origin). ID is 1 to
 * kMaxIdDigits ASCII digits. Pure functions.
 */
namespace DkDocumentLink {

constexpr int kMaxIdDigits = 18;
constexpr int kMaxLinkLength = 2048;

/** The id link names, or an empty string with why (for the log; never the link itself). */
QString fileIdOf(const QString& link, const QString& driveOrigin, QString* why = nullptr);

/** 1 to kMaxIdDigits ASCII digits. */
bool isFileId(const QString& text);

/** The page a document tab shows for fileId: "<drive origin>/doc/ID". */
QString documentUrl(const QString& driveOrigin, const QString& fileId);

/** True when url is the document page of fileId on driveOrigin, whatever its query. */
bool isDocumentUrl(const QString& url, const QString& driveOrigin, const QString& fileId);

/**
 * The link among the client's arguments (after the program's name): the first that is not
 * an option ("-..."), not "/cefPath=..." and not after "--webEngineArgs"; empty when none.
 */
QString linkArgument(const QStringList& arguments);

} // namespace DkDocumentLink

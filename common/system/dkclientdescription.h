#pragma once

#include <QByteArray>
#include <QString>

/**
 * The one-line description of this client that the service receives (as Base64 in the
 * "zebua" cookie):
 *
 *   ZEBUA/1.0 (<product>:<version>;windows:<system>;<device id>:<host-name code>)
 *
 * Every piece but the host-name code goes through descriptionField(). On Linux the
 * system piece is the PRETTY_NAME of os-release.
 */
namespace DkAllCommon {

QString getClientDescription();
/** The description's UTF-8 bytes in standard Base64. */
QString getClientDescriptionBase64();
/** "pc_zebdocs". */
QByteArray getProductId();
/** PRETTY_NAME of /etc/os-release, or "Unknown" when there is none. */
QByteArray getWindowsDescription();
/** The host name, kept after the first successful call; empty when it cannot be read. */
QByteArray getHostName();

/** text with every ":", ";", "/" and blank replaced by "-". */
QString descriptionField(const QString& text);
/** Base64 of the host name with "+" written "-" and "/" written "_"; "=" padding stays. */
QByteArray hostNameCode(const QByteArray& hostName);
/** The description assembled from its pieces (getClientDescription() with its sources filled in). */
QString composeClientDescription(const QString& productId, const QString& clientVersion,
                                 const QString& systemDescription, const QString& deviceId,
                                 const QByteArray& hostName);

} // namespace DkAllCommon

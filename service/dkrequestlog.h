#pragma once

#include <QByteArray>
#include <QString>

/**
 * The service's request log: one line per answered request, written to standard output.
 * Every part a client controls (method, path) is escaped, so that a line never holds a
 * control character, a line break or a character that reorders the text on display.
 */
namespace DkRequestLog {

/** text with every control, space, backslash, line or paragraph separator and bidirectional control escaped.
 */
QString escape(const QString& text);

/** The path as logged: at most 200 characters, token-like segments (QR code ids, upload ids) as "*", escaped.
 */
QString loggedPath(const QString& path);

/**
 * One line: "TIME METHOD PATH STATUS SENT[ ERRCODE] MSms\n", SENT being the body bytes sent
 * or "aborted" (sent < 0).
 */
QByteArray line(const QString& time, const QByteArray& method, const QString& path, int status, qint64 sent,
                const QString& errCode, qint64 ms);

} // namespace DkRequestLog

#pragma once

#include <QString>
#include <QTime>

/**
 * The daily log: one file per calendar day ("yy-M-d.log") in the log folder, one
 * line per call. Safe from any thread and any process: each line is one write of
 * the whole line to a file opened for appending. When a call creates a new day's
 * file, only the seven newest files (by modification time) are kept.
 */
namespace DkAllCommon {

/** Appends "H:m:s.z text" to today's log. Never throws; when the log folder is
 *  unknown or cannot be written the line is lost, and the first such loss of the
 *  process is told on stderr (once, not per line). */
void writeLog(const QString& text);

/** writeLog(text), and text on the debug output (qDebug, unquoted) as well. */
void writeLogAndDebug(const QString& text);

/** Appends a line made by logLine() (as UTF-8, with its line end) in the same way: the
 *  only way bytes reach a log file besides the crash handler's copy of such lines. */
void appendLogLine(const QByteArray& line);

/** Today's log file: the log folder + the local date as "yy-M-d" + ".log". */
QString getLogFilePath();

/** The line written for text at time t, with its line end; fields are not zero-padded.
 *  The text passes escapeLogText(), so that whatever it holds it stays one line. */
QString logLine(const QTime& t, const QString& text);

/** text with control characters escaped: "\n", "\r", other C0 and C1 controls and DEL as
 *  "\xHH", the Unicode line and paragraph separators as "\u2028" and "\u2029". A tab
 *  stays; so do backslashes, which makes the escapes readable but not unambiguous. */
QString escapeLogText(const QString& text);

/** Keeps the seven most recently modified files of the log folder. */
void removeOldLogs();

} // namespace DkAllCommon

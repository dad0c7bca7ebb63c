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
 *  unknown or cannot be written the text goes to the debug output only. */
void writeLog(const QString& text);

/** Appends a line made by logLine() (as UTF-8, with its line end) in the same way. */
void appendLogLine(const QByteArray& line);

/** Today's log file: the log folder + the local date as "yy-M-d" + ".log". */
QString getLogFilePath();

/** The line written for text at time t, with its line end; fields are not zero-padded. */
QString logLine(const QTime& t, const QString& text);

/** Keeps the seven most recently modified files of the log folder. */
void removeOldLogs();

} // namespace DkAllCommon

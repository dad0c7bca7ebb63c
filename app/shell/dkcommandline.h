#pragma once

#include <QString>
#include <QStringList>

/** The command line of the client: only "/cefPath=<folder>" is understood. */
namespace DkCommandLine {

/** The folder named by one "/cefPath=" argument (surrounding double quotes removed),
 *  or a null string when the argument is something else or names nothing. */
QString cefPathValue(const QString& argument);

/** Stores every "/cefPath=" folder in turn as the preference "cefDir" (the last one
 *  wins) and logs "parse cef dir:" with each. */
void parse(const QStringList& arguments);

} // namespace DkCommandLine

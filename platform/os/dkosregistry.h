#pragma once

#include <QString>

/**
 * The per-user "registry" of the client: the group "Common" of the settings of
 * organisation "Corvane", application "ZEBDocs" (~/.config/Corvane/ZEBDocs.conf).
 * Each call opens the file afresh, so values written by another library or another
 * process are seen; every write is flushed before the call returns.
 */
namespace DkOs {

/** The value as text, or an empty string when it is missing or not a text. */
QString readRegistryValue(const QString& name);
/** Stores value; false when the file cannot be written. */
bool writeRegistryValue(const QString& name, const QString& value);
bool removeRegistryValue(const QString& name);

} // namespace DkOs

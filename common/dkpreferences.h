#pragma once

#include <QByteArray>

/**
 * Small settings that survive between runs, shared by both libraries through the file
 * "preference.json" in the preference folder: one flat JSON object of string members.
 * Each library keeps its own copy of the object, loaded at its first access; every
 * set rewrites the whole file by an atomic replace, so a crash never leaves it
 * half-written. All operations are serialised by one recursive mutex per library.
 */
namespace DkAllCommon {

/** The stored string as UTF-8, or defaultValue when absent, not a string, or unreadable. */
QByteArray getPreference(const char* key, const char* defaultValue);

/** Stores value (UTF-8) under key and writes the file. When the file cannot be written
 *  (an unwritable or unknown data folder) the value stays in memory for this run, and the
 *  first such failure is warned about once. */
void setPreference(const char* key, const char* value);

bool loadPreferences();
bool savePreferences();
/** Loads the file, or creates it empty, on the first call; true from then on (memory serves). */
bool ensurePreferences();

} // namespace DkAllCommon

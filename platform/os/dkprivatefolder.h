#pragma once

#include <QString>

/**
 * Folders that only the current user can enter: the base for named locks and for
 * crash dumps. A folder counts as private when it is a real directory (not a link),
 * owned by the user and closed to group and others.
 */
namespace DkOs {

/** True when path is a directory, not a symbolic link, owned by this user, mode without 077 bits. */
bool isPrivateFolder(const QString& path);
/** Creates path (mode 0700) when missing, then checks it with isPrivateFolder(). */
bool preparePrivateFolder(const QString& path);
/**
 * $XDG_RUNTIME_DIR when it is set and private; otherwise "<temporary folder>/zebdocs-<uid>",
 * prepared as a private folder. Empty when neither can be used.
 */
QString privateRuntimeFolder();

} // namespace DkOs

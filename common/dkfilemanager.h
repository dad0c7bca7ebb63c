#pragma once

#include <QString>
#include <functional>

namespace DkAllCommon {

/**
 * Shows the existing local file path in the file manager, the file selected, through the
 * freedesktop file-manager interface on the session bus. Without that service, or when it
 * answers with an error, the file's folder is opened with the desktop's handler for
 * folders instead. Never runs the file's own handler. The answer is awaited without
 * blocking the caller; log gets a line for every fallback. GUI thread.
 */
void showInFileManager(const QString& path, const std::function<void(const QString&)>& log);

} // namespace DkAllCommon

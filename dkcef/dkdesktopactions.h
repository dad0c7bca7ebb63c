#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace DkCef {

/**
 * What the bridge asks of the desktop: open a URL or a folder, show a file in the file
 * manager, let the user choose a file or a folder. Tests replace the members.
 */
struct DkDesktopActions {
    /** The desktop's default handler for url (system browser, file manager). */
    std::function<void(const QUrl& url)> openUrl;
    /**
     * The file manager, showing the folder of the existing file path with the file
     * selected; when no file manager answers on the session bus, or it answers with an
     * error, the folder opened with the desktop's default handler.
     */
    std::function<void(const QString& path)> showFileInFolder;
    /** A modal dialog choosing an existing folder (directory true) or file; empty when cancelled. */
    std::function<QString(bool directory)> choosePath;

    /** The actions of the running desktop. */
    static DkDesktopActions system();
};

} // namespace DkCef

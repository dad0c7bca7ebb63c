#pragma once

#include <QString>

/**
 * Whether the client can keep its files in its data folder: the preferences (and with them
 * the open tabs that the next start opens again) and the log. When it cannot, the client
 * still runs and keeps them in memory for this run; the user is told once, at start-up, by
 * a message box that names the folder and what will not be kept.
 */
class DkDataFolderCheck final {
public:
    static constexpr const char* title = "Corvane文档";

    /** The message box's text for root. */
    static QString message(const QString& root);
    /** Checks DkAllCommon::rootFolder(); on a problem prints one line to stderr and shows the
     *  message box, without waiting for it: start-up goes on. True when there was a problem. */
    static bool tellIfUnwritable();
};

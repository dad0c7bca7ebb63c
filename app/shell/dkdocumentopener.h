#pragma once

#include <QString>

/**
 * Opens the document a link names (DkDocumentLink) in a tab of the main window: at once
 * while the main window is there (the user is signed in), otherwise once the user has
 * signed in and the session's own tabs are back (signedIn()). A tab already showing the
 * document is activated instead of a second one. Only the last document asked for waits.
 * What the user may not see is the document page's own business: it shows its error.
 * GUI thread only.
 */
class DkDocumentOpener final {
public:
    static DkDocumentOpener& instance();

    /** fileId must satisfy DkDocumentLink::isFileId; anything else is refused with a log line. */
    void open(const QString& fileId);
    /** The main window has its tabs after a sign-in: opens the document that waits. */
    void signedIn();
    QString pending() const { return m_pending; }

private:
    DkDocumentOpener() = default;
    /** False when there is no main window to open it in. */
    bool openNow(const QString& fileId);

    QString m_pending;
};

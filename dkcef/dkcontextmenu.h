#pragma once

#include <QList>
#include <QString>

namespace DkCef {

/**
 * The context menu of a page the user reads, our own rather than the engine's (whose
 * developer and navigation entries never show): copy a selection, copy a link's address,
 * open an http(s) link in the desktop's browser, copy an image or save an http(s) one, and in
 * document tabs print
 * and save as PDF. Pure: what the menu holds for what was clicked.
 */
class DkContextMenu final {
public:
    /** Which menu a browser shows (ICefZEBCloud::ContextMenu...). */
    enum Kind { None = 0, Page = 1, Document = 2 };

    /** Command ids: copy and copy image are the engine's own commands. */
    enum Command {
        Separator = 0,
        Copy = 113,       // MENU_ID_COPY
        CopyImage = 140,  // MENU_ID_COPY_IMAGE
        CopyLink = 26500, // from MENU_ID_USER_FIRST
        OpenLink,
        Print,
        SavePdf,
        SaveImage,
    };

    struct Target {
        QString selection;
        QString linkUrl;
        bool image = false;
        QString imageUrl;
    };

    struct Entry {
        int command = Separator;
        QString label;
    };

    /** The entries for target, separators between groups; empty for None or when nothing applies. */
    static QList<Entry> entries(const Target& target, Kind kind);
    /** Only http and https links go to the desktop's browser. */
    static bool isOpenableLink(const QString& url);
};

} // namespace DkCef

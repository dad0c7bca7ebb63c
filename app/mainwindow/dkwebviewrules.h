#pragma once

#include "dktabkind.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QUrl>

/**
 * The rules of the tab web view and the document tab, apart from the widgets that apply
 * them. All functions are pure and thread-safe.
 */
namespace DkWebviewRules {

/** Tab modes of IDkTabWindow::mode(). */
enum TabMode { HomeTabMode = 0, PageTabMode = 1, DocumentTabMode = 2 };

/** A named document opens a document tab, anything else a page tab. */
int tabModeFor(const QString& name);

/** Links that leave the client: "File:", "Media:" or "mailto:" at the start, case-sensitive. */
bool isExternalUrl(const QString& url);

/**
 * What the desktop opens for an external link: a mailto link as it stands; "File:" and
 * "Media:" name a local file (an absolute path, or a file URL) whose URL is returned.
 * An empty URL when there is nothing to open.
 */
QUrl externalDesktopUrl(const QString& url);

/** The title a new tab gets: a document's name without its last suffix, else name as it is. */
QString tabTitleFor(const QString& name, DkTabKind kind);

/** IDkTabWindow::title(): the given title, else the page's, else loadingTitle(). */
QString tabTitle(const QString& title, const QString& pageTitle);
/** "正在加载": what a tab shows before its page has a title, and a page's title while it
 *  loads. It names no document. */
QString loadingTitle();

/** Page tabs that name no document take the page's own icon; home and document tabs keep theirs. */
bool usesPageIcon(int mode, DkTabKind kind);

/** The payment page for csource, which is percent-encoded so that it stays one query value. */
QString paymentUrl(const QString& paymentOrigin, const QString& csource);

/**
 * Top-left corner of the payment dialog: centred horizontally over the view and a third of
 * the free height down, from the view's top-left corner in global coordinates.
 */
QPoint paymentDialogPos(const QPoint& viewGlobalPos, const QSize& view, const QSize& dialog);

/** The tab strip's shortcut action for a browser key code (1 to 5); -1 for anything else. */
int tabShortcutAction(int vkType);

} // namespace DkWebviewRules

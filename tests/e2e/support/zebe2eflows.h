#pragma once

#include "zebe2ecdp.h"

#include <QString>

/**
 * What a user does in the client, done the way a user does it: real mouse clicks and
 * typing into the pages through the remote-debugging protocol, clicks on native widgets
 * through the X server. Each returns false with a reason.
 */
namespace ZebE2eFlows {

/** Waits until the page's document has loaded completely. */
bool waitForLoaded(ZebCdpPage& page, int timeoutMs, QString* why);
/** A left click in the middle of the first element matching selector (scrolled into view). */
bool click(ZebCdpPage& page, const QString& selector, QString* why);
/** Focuses the element (a click) and types text into it. */
bool type(ZebCdpPage& page, const QString& selector, const QString& text, QString* why);

/** Opens a session with the first page target whose URL contains urlPart, once it has loaded. */
bool openPage(const ZebCdpEndpoint& endpoint, const QString& urlPart, ZebCdpPage& page, int timeoutMs,
              QString* why);

/** The page stack of the login window at window (root coordinates): where each login page lies. */
QRect loginContentArea(const QRect& window);
/** Clicks the login type of the given index (0 WeChat, 1 DingTalk, 2 QQ, 3 phone or e-mail) on
 *  the type bar of the login window at window, through the X server as a user does. */
bool clickLoginType(const QRect& window, int index, QString* why);

/**
 * On the login window of process pid: clicks the type "手机或邮箱", then signs in on its
 * page with account and password.
 */
bool signInWithAccount(qint64 pid, const ZebCdpEndpoint& endpoint, const QString& account,
                       const QString& password, QString* why);

/** On the home page: clicks the document called name (the home page must be shown). */
bool clickDocument(const ZebCdpEndpoint& endpoint, const QString& name, QString* why);
/** clickDocument, then waits for the new document page's target. */

bool openDocument(const ZebCdpEndpoint& endpoint, const QString& name, ZebCdpTarget* document, QString* why);

/** On the main window: clicks the home tab, the first item of the strip after the avatar. */
bool showHomeTab(quint32 mainWindow);
/** On the main window of process pid: clicks the avatar and waits for the user menu; its
 *  window, 0 when it did not open. */
quint32 openUserMenu(quint32 mainWindow, qint64 pid, QString* why);
/** The login page's address of each login type (clickLoginType's index). */
QString loginPageAddress(int index);

/** In the client's own dialog titled title (a Qt widget dialog): types text, presses Enter, waits for it to
 * close. */
bool typeIntoDialog(const QString& title, const QString& text, QString* why);
/** On the home page: the download button of the document name, then "下载到" with folder. */
bool download(ZebCdpPage& home, const QString& name, const QString& folder, QString* why);

/** The home page's target (path "/" with "from=loft"). */
bool isHomePage(const ZebCdpTarget& target);

} // namespace ZebE2eFlows

#pragma once

#include <QString>
#include <QVariant>

class DkLoginWebView;
class QWebEngineView;

/**
 * What a test reaches of the page a login view shows, through the engine's own view
 * (a child of the login view's window); the product has no such access.
 */
namespace DkLoginPage {

QWebEngineView* engineView(DkLoginWebView* view);
/** Runs script in the page's main world and waits for its result; invalid after timeoutMs. */
QVariant eval(DkLoginWebView* view, const QString& script, int timeoutMs = 20000);
/** Waits until the page at path has loaded and the bridge has answered its function list. */
bool waitForPage(DkLoginWebView* view, const QString& path, int timeoutMs);
/** The path of the page's address. */
QString path(DkLoginWebView* view);

} // namespace DkLoginPage

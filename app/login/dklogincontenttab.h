#pragma once

#include <QWidget>

class DkLoginWebView;

/**
 * One page of the login window's stack: the web login view of one login type, filling
 * the page. activate() starts the view's login and reports the page shown (under the
 * type's label, DkLoginRules::showEventLabel), deactivate() blanks it.
 */
class DkLoginContentTab final : public QWidget {
    Q_OBJECT

public:
    DkLoginContentTab(QWidget* parent, int loginType);

    DkLoginWebView* webView() const { return m_webView; }
    /** Zooms the page to percent of its full size; the stack holding it has that size already. */
    void zoomTo(int percent);

public slots:
    void activate();
    void deactivate();
    void notifyMoveOrResizeStarted();

private:
    void widenQQPage(int percent);

    DkLoginWebView* m_webView = nullptr;
};

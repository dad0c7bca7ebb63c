#pragma once

#include <QWidget>

class DkLoginWebView;

/**
 * One page of the login window's stack, holding the web login view of its type.
 * activate() starts the page's login, deactivate() blanks it; the pages share the
 * bodies of deactivate() and notifyMoveOrResizeStarted() given here.
 */
class IDkLoginContentTab : public QWidget {
    Q_OBJECT

public:
    explicit IDkLoginContentTab(QWidget* parent);

    DkLoginWebView* webView() const { return m_webView; }

public slots:
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual void notifyMoveOrResizeStarted() = 0;

protected:
    /** Lays out a new web login view of loginType filling the page and returns it. */
    DkLoginWebView* createWebView(int loginType);
    /** Starts the view's login and sends the login-show event with label. */
    void startLogin(const QString& label);

private:
    DkLoginWebView* m_webView = nullptr;
};

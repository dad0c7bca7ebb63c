#pragma once

#include <QDateTime>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class DkCircleWait;
class DkErrorPage;
class DkLoginWorkerLink;

namespace DkCore {
class IDkCoreServer;
}

/**
 * The web login of one login page without its browser: turns the page's reports (an
 * ssid, the end of a second check, a random code) into sign-in steps of the core service
 * on Qt's global thread pool, and shows a spinner while a step runs and an error panel
 * with a readable message when one fails.
 *
 * Workers touch no widget: they report through their DkLoginWorkerLink, which emits
 * sendLoadUrl, sendLoginFail or sendLoginSuccess on the GUI thread, where the view's own
 * slots take them. A worker that finishes after its view is gone, or after the view
 * dropped its pending work (a restart, a blanked page), reports nothing.
 */
class DkLoginBaseView : public QWidget {
    Q_OBJECT

public:
    /** Created without a parent (the page's layout adopts it); the spinner and the error
     *  panel cover host. */
    DkLoginBaseView(QWidget* host, int loginType);
    ~DkLoginBaseView() override;

    int loginType() const { return m_loginType; }
    bool isNewUser() const { return m_newUser.load(); }
    /** Safe from any thread: the sign-in went through registration. */
    void markNewUser() { m_newUser.store(true); }
    QDateTime loginStart() const { return m_loginStart; }
    bool keepsWait() const { return m_keepWait; }
    QWidget* hostWidget() const { return m_hostWidget; }
    DkCircleWait* waitWidget() const { return m_waitWidget; }
    /** Null until the first failure. */
    DkErrorPage* errorPage() const { return m_errorPage; }

    virtual void backToZebAccountLogin();
    virtual void notifyMoveOrResizeStarted() = 0;
    virtual void loadUrl(const QString& url) = 0;
    virtual void onLoginFail(const QString& errCode, const QString& errMsg) = 0;
    virtual void onLoginSuccess() = 0;
    /** Checks the ssid with the core service and signs in (on the pool when async). */
    virtual void verify(const QString& ssid, bool async);

signals:
    void sendLoadUrl(QString url);
    void sendLoginFail(QString errCode, QString errMsg);
    void sendLoginSuccess();

public slots:
    void receVerifyCallback(QString ssid);
    void receTwiceVerifyCallback(QString ssid);
    void receBackToZebAccountLogin();
    void receLoadBigWebviewUrl(QString url);
    void receLoadTinyWebviewUrl(QString url);
    void receLoginCallback(QString randCode);
    void receLoadUrl(QString url);
    void receLoginFail(QString errCode, QString errMsg);
    void receLoginSuccess();

protected:
    /** Makes widget a native window without making its ancestors native (on Wayland, with
     *  Qt's own rules). Widgets that must lie above a browser (a native child window) are
     *  native too: the browser's host, the spinner and the error panel, siblings below the
     *  same page. */
    static void makeOwnNativeWindow(QWidget* widget);
    /** Puts widget's native window where the widget lies in its native parent. */
    static void placeNativeWindow(QWidget* widget);

    /** The core service the workers call; null before the core is started. */
    virtual DkCore::IDkCoreServer* coreServer() const;

    void showWait(bool show);
    /** Shows the error panel with text; its retry button reaches the onErrorPageClick() slot. */
    void showErrorPage(const QString& text);
    /** The error page for a failed load: the error's sentence, its code below it. */
    void showLoadErrorPage(int errorCode, const QString& engineText);
    void hideErrorPage();
    void setKeepWait(bool keep) { m_keepWait = keep; }
    void setLoginStart(const QDateTime& start) { m_loginStart = start; }

    /** Runs job on the global thread pool with the core service and this view's link,
     *  which ends when the view goes. */
    void runOnPool(std::function<void(DkCore::IDkCoreServer*, DkLoginWorkerLink&)> job);
    /** Ends the link of every running worker; destructors call it first. */
    void detachWorkers();
    /** Drops what running workers would still report: later workers get a new link. */
    void dropPendingWork();

private:
    /** The error page, made on first use, covering the host and shown. */
    DkErrorPage* shownErrorPage();

    int m_loginType = 0;
    std::atomic<bool> m_newUser{false};
    QDateTime m_loginStart;
    DkCircleWait* m_waitWidget = nullptr;
    DkErrorPage* m_errorPage = nullptr;
    QWidget* m_hostWidget = nullptr;
    bool m_keepWait = false;
    std::shared_ptr<DkLoginWorkerLink> m_link;
};

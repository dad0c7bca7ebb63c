#pragma once

#include <QString>
#include <functional>

class DkCircleWait;
class DkErrorPage;
class QObject;
class QWidget;

/**
 * What covers a tab's browser: the spinner while a page loads and the error page when a load
 * failed. Both are native windows, since only a native sibling lies above the browser's
 * native window on X11, children of the tab's widget (host) and placed over all of it. While
 * the error page shows, the view is watched by DkOnlineWatcher, which retries it
 * (onErrorPageClick) once the service answers again.
 */
class DkWebviewCovers final {
public:
    /** retry runs in view's context when the error page's button is clicked. */
    DkWebviewCovers(QWidget* host, QObject* view, std::function<void()> retry);
    ~DkWebviewCovers();
    DkWebviewCovers(const DkWebviewCovers&) = delete;
    DkWebviewCovers& operator=(const DkWebviewCovers&) = delete;

    /** Whether the spinner shows at all; the first finished load turns it off. */
    void setWaitEnabled(bool enabled) { m_waitEnabled = enabled; }
    void showWait(bool show);
    void showErrorPage(bool show);
    /** Shows the error page with the engine's error. */
    void showLoadError(int errorCode, const QString& message);
    bool isWaitShown() const;
    bool isErrorPageShown() const;
    /** Places the covers that show over the whole host again, after a resize. */
    void fitToHost();
    /** Deletes both covers and ends the watch, as the view goes; a spinner is not made again. */
    void clear();

private:
    QWidget* m_host;
    QObject* m_view;
    std::function<void()> m_retry;
    bool m_waitEnabled = true;
    DkCircleWait* m_waitWidget = nullptr;
    DkErrorPage* m_errorPage = nullptr;
};

#pragma once

#include "cef_browser.h"
#include "icefzebcloud.h"

#include <QObject>

namespace DkCef {

class DkHandler;

/**
 * One browser instance as the host holds it. The browser window is made by the first
 * loadUrl; the host learns of it through receBrowserCreated. A pop-up's instance is
 * made by the library around the pop-up's handler and handed to the opener's host
 * through sendNotifyWindowCreated; the receiver owns it.
 */
class DkCefZEBCloud final : public QObject, public ICefZEBCloud {
    Q_OBJECT

public:
    /** A new main browser, or (with handler) the instance of an existing pop-up's handler. */
    explicit DkCefZEBCloud(DkHandler* handler = nullptr);
    ~DkCefZEBCloud() override;

    DkHandler* handler() const { return m_handler.get(); }

    /** Moves the browser's window to (0, 0) of its parent with the given size. */
    static void placeBrowserWindow(CefRefPtr<CefBrowser> browser, int width, int height);

    // ICefZEBCloud
    void connectReceiver(QObject* receiver) override;
    void connectLoginReceiver(QObject* receiver) override;
    void setWindowInfo(const QSize& size, WId parent) override;
    void notifyMoveOrResizeStarted() override;
    void resize(int width, int height) override;
    bool loadUrl(const QString& url) override;
    void callbackToJSRaw(const QString& callback, const QString& result, bool bBase64) override;
    QString url() override;
    void setFocus() override;
    void wasHidden(bool hidden) override;
    bool setLifecycleState(int state) override;
    int lifecycleState() override;
    void find(const QString& text, bool forward, bool findNext) override;
    void stopFinding() override;
    void setZoomPercent(int percent) override;
    int zoomPercent() override;
    void print() override;
    void setContextMenu(int menu) override;
    void downloadTo(const QString& url, const QString& path) override;
    void printToPdf(const QString& path) override;
    int recommendedLifecycleState() override;
    void exitFullScreen() override;

signals:
    void sendNotifyWindowCreated(DkCef::ICefZEBCloud* cloud, const QString& url, const QString& name);

private:
    void createBrowser(const QString& url);
    void connectWindowCreated(QObject* receiver);

    CefRefPtr<DkHandler> m_handler;
    bool m_created = false;
    int m_width = -1;
    int m_height = -1;
    WId m_parent = 0;
};

} // namespace DkCef

Q_DECLARE_METATYPE(DkCef::ICefZEBCloud*)

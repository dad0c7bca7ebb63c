#pragma once

#include "icefview.h"

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class DkPopupWebDialog;
class DkWebviewCovers;
class DkWebviewFullScreen;

namespace DkCef {
class ICefZEBCloud;
}

/**
 * The widget that shows one browser instance inside a tab (hostWidget, its parent). It
 * owns the instance, creates the browser window once it has a real size, covers the tab
 * with the spinner until its first page has loaded and with the error page whenever a
 * load fails, and answers the page's requests: documents and pop-ups open as tabs through
 * DkMultiWindowsManager, transfers go to DkCore (their progress comes back to this view's
 * page), the payment dialog, full screen.
 *
 * The rece... slots are connected by name by the browser instance; their names stay. All
 * of it runs on the GUI thread (the browser runtime's UI thread is that thread too).
 */
class DkLumoWebview final : public QWidget, public ICefView {
    Q_OBJECT
    Q_INTERFACES(ICefView)

public:
    /** cloud may be null (a new browser is made); a given one becomes the view's. */
    DkLumoWebview(QWidget* parent, DkCef::ICefZEBCloud* cloud);
    ~DkLumoWebview() override;

    /** Shows url: navigates the browser, or keeps it until the view first has a usable size. */
    void load(const QString& url);
    void setWaitEnabled(bool enabled);
    /** The browser's signals also reach receiver's slots of the same names. */
    void setEventReceiver(QObject* receiver);
    QString currentUrl();
    void reload();
    void notifyMoveOrResizeStarted();

    /** 0 no browser window yet, 1 a load waits for a usable size, 2 the browser window was requested. */
    int browserState() const { return m_browserState; }
    bool isFullScreen() const;
    /** The browser instance; null when the browser host could not be loaded. */
    DkCef::ICefZEBCloud* cloud() const { return m_cloud.get(); }
    bool isErrorPageShown() const;
    bool isWaitShown() const;

    /** The tab went behind another one (true) or came to the front. */
    void setHiddenInBackground(bool hidden);
    /** ICefZEBCloud::LifecycleState values; false when the browser refused. */
    bool setLifecycleState(int state);
    int lifecycleState() const;
    /** What the engine advises as the deepest state now (ICefZEBCloud::LifecycleState). */
    int recommendedLifecycleState() const;

    void setVisible(bool visible) override;

signals:
    void sendVipUpgrade();
    void sendSetWebviewFullScreen(bool value);

public slots:
    void recePushUploadState(const QString& jsonResult);
    void recePushDownloadState(const QString& jsonResult);
    void receBeginDownload();
    void receEndDownload();
    void onErrorPageClick();

private slots:
    void receBeforeBrowse();
    void receBrowserCreated();
    void receBrowserLoadEnd();
    void receFullscreenModeChange(bool& value);
    void receBrowserLoadError(int errorCode, const QString& msg);
    void receNotifyWindowCreated(DkCef::ICefZEBCloud* cloud, const QString& url, const QString& name);
    void receJsLoadedFinished();
    void receBrowserPopup(const QString& targetUrl, bool& dealed);
    void receLoadBigWebviewUrl(const QString& url);
    void receLoadTinyWebviewUrl(const QString& url);
    void receSetWebviewFullScreen(bool value);
    void recePreview(const QString& url);
    void receOpenFile(const QString& url, const QString& fileName);
    void receRegistDownloadListener(const QString& cefFileDownload);
    void receDownloadFiles(const QStringList& fileInfos);
    void receCancelFileDownload(const QStringList& fileInfos);
    void receRegistUploadListener(const QString& cefFileUpload);
    void receCancelFileUpload(const QString& path);
    void receUploadFile(const QString& groupId, const QString& parentId, const QString& fileId,
                        const QString& path, bool isDir);
    void receOpenPayment(const QString& csource);
    void recePaymentWindowClose(int result);

    Q_INVOKABLE void _showTab(const QString& targetUrl);
    Q_INVOKABLE void _showHeadTip();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool tryCreateBrowser();
    void openTab(const QString& url, const QString& name, DkCef::ICefZEBCloud* cloud);
    void openPaymentDialog(const QString& url);
    void toast(const QString& message);
    QWidget* overlayParent() const;

    QString m_downloadListener;
    QString m_uploadListener;
    int m_browserState = 0;
    bool m_popupBrowser =
        false; // the browser came from a page's pop-up, made under the runtime's hidden parent
    QString m_url;
    std::shared_ptr<DkCef::ICefZEBCloud> m_cloud;
    std::unique_ptr<DkWebviewCovers> m_covers;
    DkWebviewFullScreen* m_fullScreen = nullptr;
    QWidget* m_hostWidget = nullptr;
    QMutex m_mutex;
    QPointer<DkPopupWebDialog> m_paymentDialog;
};

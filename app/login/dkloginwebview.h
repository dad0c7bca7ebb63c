#pragma once

#include "dkloginbaseview.h"

#include <memory>

namespace DkCef {
class ICefZEBCloud;
}

/**
 * The web login view of one login page: a browser instance showing the service's login
 * page for the page's type. Browser events reach the rece... slots through the instance's
 * connections by name. Pop-ups never open: their address goes to the desktop's browser.
 */
class DkLoginWebView : public DkLoginBaseView {
    Q_OBJECT

public:
    DkLoginWebView(QWidget* host, int loginType);
    ~DkLoginWebView() override;

    /** Shows the spinner and loads this type's login page (fetched on the pool); what
     *  earlier workers of this view would still report is dropped. The first start makes
     *  the browser host and the spinner native windows; the browser itself is made at the
     *  first load, at the host's size then. */
    virtual void start();
    /** Blanks the page; what running workers would still report is dropped, so a login
     *  page address that arrives late does not load into a page the user left. */
    void stop();
    /** The widget whose native window parents the browser. */
    virtual QWidget* browserHost();

    QString url() const { return m_url; }
    /** The page's zoom, in percent: below 100 where the window has less room than the page's
     *  full size. Kept for every later page of this view. */
    void setZoomPercent(int percent);
    DkCef::ICefZEBCloud* browser() const { return m_cloud.get(); }

    void notifyMoveOrResizeStarted() override;
    void loadUrl(const QString& url) override;
    void onLoginFail(const QString& errCode, const QString& errMsg) override;
    void onLoginSuccess() override;

signals:
    /** The page has something to show for the first time: its first load ended, loaded or
     *  failed, or its address could not be had; once. */
    void sendFirstLoadDone();

public slots:
    void receBeforeBrowse();
    void receBrowserCreated();
    void receBrowserLoadEnd();
    void receBrowserLoadError(int errorCode, QString msg);
    void receBrowserPopup(QString targetUrl, bool& dealed);
    void onErrorPageClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadPendingUrl();
    void firstLoadDone();
    void applyZoom();

    std::shared_ptr<DkCef::ICefZEBCloud> m_cloud;
    bool m_started = false;
    bool m_windowInfoGiven = false;
    QString m_url;
    QString m_pendingUrl;
    bool m_loadFailed = false;
    bool m_firstLoadDone = false;
    int m_zoomPercent = 100;
};

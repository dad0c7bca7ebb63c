#pragma once

#include <QList>
#include <QUrl>

class CefBrowserImpl;
class QWebEngineDownloadRequest;

/**
 * The downloads of one browser: only those CefBrowserHost::StartDownload began are taken,
 * to where the client's download handler puts them, and the handler hears when each one
 * ends. UI thread only.
 */
class CefBrowserDownloads final {
public:
    explicit CefBrowserDownloads(CefBrowserImpl& browser)
        : m_browser(browser) {}

    /** Downloads `url` through the browser's page. */
    void start(const QUrl& url);
    /** A download of the browser's page: false refuses it. */
    bool onRequested(QWebEngineDownloadRequest* download);

private:
    CefBrowserImpl& m_browser;
    QList<QUrl> m_started;
};

/*
 * Starts downloads for a browser and lets the client's download handler choose where they are
 * saved. start() notes the URL, and onRequested() later claims only requests whose URL was noted.
 * A false result means the request was not accepted here and is left to the caller. Once accepted,
 * a download is reported to the handler when it finishes.
 */
#include "cefbrowserdownloads.h"

#include "cefbrowserimpl.h"
#include "cefqtstring.h"
#include "cefruntimepage.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>

using cefqt::qstr;
using cefqt::str;

namespace {

// A download as it stands at one moment.
class DownloadItem final : public CefDownloadItem {
public:
    // Copies everything out of the request, so the item stays valid if a client keeps it after the
    // request is gone.
    explicit DownloadItem(const QWebEngineDownloadRequest* download)
        : m_url(download->url().toString())
        , m_path(QDir(download->downloadDirectory()).filePath(download->downloadFileName()))
        , m_suggested(download->suggestedFileName())
        , m_state(download->state()) {}

    bool IsValid() override { return true; }
    bool IsInProgress() override {
        return m_state == QWebEngineDownloadRequest::DownloadRequested ||
               m_state == QWebEngineDownloadRequest::DownloadInProgress;
    }
    bool IsComplete() override { return m_state == QWebEngineDownloadRequest::DownloadCompleted; }
    // An interrupted download counts as cancelled, so a failure is neither in progress nor
    // complete.
    bool IsCanceled() override {
        return m_state == QWebEngineDownloadRequest::DownloadCancelled ||
               m_state == QWebEngineDownloadRequest::DownloadInterrupted;
    }
    CefString GetURL() override { return str(m_url); }
    CefString GetFullPath() override { return str(m_path); }
    CefString GetSuggestedFileName() override { return str(m_suggested); }

private:
    QString m_url;
    QString m_path;
    QString m_suggested;
    QWebEngineDownloadRequest::DownloadState m_state;
    IMPLEMENT_REFCOUNTING(DownloadItem);
};

// Records where the handler wants the download while OnBeforeDownload runs.
class BeforeDownloadCallback final : public CefBeforeDownloadCallback {
public:
    QString path;
    // The path is read as soon as OnBeforeDownload returns, so a later call has no effect.
    void Continue(const CefString& download_path, bool) override { path = qstr(download_path); }

private:
    IMPLEMENT_REFCOUNTING(BeforeDownloadCallback);
};

} // namespace

void CefBrowserDownloads::start(const QUrl& url) {
    // Noted before the page is asked, so the entry is there whenever the request arrives.
    m_started << url;
    m_browser.page()->download(url);
}

bool CefBrowserDownloads::onRequested(QWebEngineDownloadRequest* download) {
    // Each request uses up one entry, even if the browser has closed: after two starts of one URL,
    // the first request leaves one entry for the second.
    if (!m_started.removeOne(download->url()) || m_browser.isClosed() || !m_browser.GetClient())
        return false;
    CefRefPtr<CefDownloadHandler> h = m_browser.GetClient()->GetDownloadHandler();
    if (!h)
        return false;
    CefRefPtr<BeforeDownloadCallback> callback = new BeforeDownloadCallback;
    h->OnBeforeDownload(&m_browser, new DownloadItem(download), str(download->suggestedFileName()),
                        callback.get());
    if (callback->path.isEmpty())
        return false;
    // Splits the path for the engine: "/tmp/a.zip" gives folder "/tmp" and name "a.zip". Both must
    // be set before accept(), after which the engine ignores changes.
    const QFileInfo target(callback->path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    CefRefPtr<CefBrowserImpl> self(&m_browser);
    QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, download, [self, h, download] {
        if (download->isFinished())
            h->OnDownloadUpdated(self.get(), new DownloadItem(download), nullptr);
    });
    download->accept();
    return true;
}

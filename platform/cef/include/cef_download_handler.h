#pragma once

#include "cef_base.h"
#include "cef_browser.h"

/** One download as it stands when a callback is made. */
class CefDownloadItem : public virtual CefBase {
public:
    virtual bool IsValid() = 0;
    virtual bool IsInProgress() = 0;
    virtual bool IsComplete() = 0;
    virtual bool IsCanceled() = 0;
    virtual CefString GetURL() = 0;
    virtual CefString GetFullPath() = 0;
    virtual CefString GetSuggestedFileName() = 0;
};

class CefBeforeDownloadCallback : public virtual CefBase {
public:
    /** Saves the download at download_path (a full file path); show_dialog is not supported. */
    virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

class CefDownloadItemCallback : public virtual CefBase {
public:
    virtual void Cancel() = 0;
};

/**
 * Downloads. Only those the host starts with CefBrowserHost::StartDownload are asked about;
 * downloads requested by pages are refused. UI thread.
 */
class CefDownloadHandler : public virtual CefBase {
public:
    /** Continue(path) before returning saves the download there; otherwise it is cancelled. */
    virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                  const CefString& suggested_name,
                                  CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
    /** The download finished: complete, or canceled (failed or interrupted). */
    virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                   CefRefPtr<CefDownloadItemCallback> callback) {}
};

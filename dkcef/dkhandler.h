#pragma once

#include "cef_client.h"
#include "dkdesktopactions.h"
#include "wrapper/cef_message_router.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace DkCef {

class DkCefProxy;
class DkCefZEBCloud;

/**
 * The runtime client of one browser (and of the pop-ups it lets open): applies the
 * navigation, pop-up, key and menu policy, turns browser events into the send...
 * signals, runs script in the main frame and hands page queries from trusted frames
 * to its bridge. Signals with a reference argument expect direct connections: the
 * receiver answers through the reference before the emit returns.
 */
class DkHandler final : public QObject,
                        public CefClient,
                        public CefDisplayHandler,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefDragHandler,
                        public CefRequestHandler,
                        public CefContextMenuHandler,
                        public CefKeyboardHandler,
                        public CefFindHandler,
                        public CefDownloadHandler,
                        public CefMessageRouterBrowserSide::Handler {
    Q_OBJECT

public:
    DkHandler(bool isPopup, const QString& popupUrl, const QString& popupName, DkCefZEBCloud* opener);
    ~DkHandler() override;

    std::shared_ptr<DkCefProxy> proxy() const { return m_proxy; }
    DkCefZEBCloud* owner() const;
    void setOwner(DkCefZEBCloud* owner);
    bool isPopup() const { return m_isPopup; }
    /** Live browsers of this handler, oldest first. */
    const std::vector<CefRefPtr<CefBrowser>>& browsers() const { return m_browsers; }
    CefRefPtr<CefBrowser> firstBrowser() const;
    void setSize(int width, int height);
    void setDesktopActions(const DkDesktopActions& actions) { m_desktop = actions; }
    /** DkContextMenu::Kind of the menu the browser shows; none unless the host asks for one. */
    void setContextMenu(int kind) { m_contextMenu = kind; }
    /** Saves what url gives at path; sendDownloadToFinished follows. */
    void downloadTo(const QString& url, const QString& path);

    /** Runs js in the first browser's main frame, on the runtime's UI thread. */
    void invokeMainFrameJS(const QString& js);

    /** A "file:" or "media:" URL (a local file), in any case. */
    static bool isLocalFileUrl(const QString& url);

    /** The pop-up name carried in a target frame name: its JSON member "fname", else empty. */
    static QString popupNameFromFrameName(const QString& frameName);

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
    CefRefPtr<CefFindHandler> GetFindHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    // CefDisplayHandler
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
    void OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls) override;
    void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;

    // CefLifeSpanHandler
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                       const CefString& target_frame_name,
                       CefLifeSpanHandler::WindowOpenDisposition target_disposition, bool user_gesture,
                       const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                       bool* no_javascript_access) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefLoadHandler
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     CefLoadHandler::ErrorCode errorCode, const CefString& errorText,
                     const CefString& failedUrl) override;

    // CefDragHandler
    bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                     DragOperationsMask mask) override;

    // CefRequestHandler
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool is_redirect) override;
    /** A proxy's request, answered by the process's proxy authenticator; servers' are refused. */
    bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, const CefString& origin_url, bool isProxy,
                            const CefString& host, int port, const CefString& realm, const CefString& scheme,
                            CefRefPtr<CefAuthCallback> callback) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params, int command_id,
                              EventFlags event_flags) override;

    // CefKeyboardHandler
    bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                    CefEventHandle os_event) override;

    // CefFindHandler
    void OnFindResult(CefRefPtr<CefBrowser> browser, int identifier, int count, const CefRect& selectionRect,
                      int activeMatchOrdinal, bool finalUpdate) override;

    // CefDownloadHandler
    void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                          const CefString& suggested_name,
                          CefRefPtr<CefBeforeDownloadCallback> callback) override;
    void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                           CefRefPtr<CefDownloadItemCallback> callback) override;

    // CefMessageRouterBrowserSide::Handler
    bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64 query_id,
                 const CefString& request, bool persistent,
                 CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override;

signals:
    void sendBeforeBrowseByClientRedirect(bool& intercept);
    void sendBeforeBrowse();
    void sendBrowserCreated();
    void sendBrowserLoadEnd();
    void sendBrowserLoadError(int errorCode, const QString& msg);
    void sendBrowserPopup(const QString& targetUrl, bool& dealed);
    void sendTitleChange(const QString& title);
    void sendIconUrlChange(const QString& url);
    void sendVKClick(int vkType);
    void sendNeedCheckUserState();
    void sendCloseBrowser();
    void sendFullscreenModeChange(bool& value);
    void sendBeginDownload();
    void sendEndDownload();
    void sendFindResult(int count, int activeMatch);
    void sendContextMenuPrint();
    void sendContextMenuSavePdf();
    void sendContextMenuSaveImage(const QString& url);
    void sendDownloadToFinished(const QString& path, bool ok);
    void sendPdfPrintFinished(const QString& path, bool ok);

public slots:
    void receCallbackToJSRaw(const QString& callback, const QString& result, bool bBase64);
    void receExecuteJavaScript(const QString& js);

private:
    void openExternalUrl(const QString& url);
    void showDevTools(CefRefPtr<CefBrowser> browser);

    std::vector<CefRefPtr<CefBrowser>> m_browsers;
    QMap<int, CefRefPtr<CefMessageRouterBrowserSide>> m_routers;
    std::shared_ptr<DkCefProxy> m_proxy;
    QPointer<DkCefZEBCloud> m_owner;
    int m_width = -1;
    int m_height = -1;
    bool m_isPopup = false;
    QString m_popupUrl;
    QString m_popupName;
    QPointer<DkCefZEBCloud> m_opener;
    DkDesktopActions m_desktop = DkDesktopActions::system();
    int m_contextMenu = 0;
    // Downloads asked by downloadTo: URL to target path.
    QMap<QString, QString> m_downloads;
    // The modifiers (EVENTFLAG_*) held as each key now down went down, by virtual-key code.
    QHash<int, uint32> m_keyDownModifiers;
    // The page is in HTML full screen: Escape leaves it.
    bool m_fullScreen = false;
    // The failed URL whose error text is being loaded: that navigation is no page load of the host's.
    QString m_errorTextUrl;

    IMPLEMENT_REFCOUNTING(DkHandler);
};

} // namespace DkCef

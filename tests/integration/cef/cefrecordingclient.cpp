/*
 * Turns the engine's callbacks into entries of a CefRecord and steers the engine through return
 * values and out parameters. A page's query travels from the router in CefTestApp as a process
 * message to the router in CefRecordingClient, which calls OnQuery; the answer goes back through
 * the callback. Both routers are created on first use, with the first browser and the first script
 * context, so the other methods that touch them check for null. Both use the default
 * configuration, which has to agree on the two sides for messages to be recognised.
 */
#include "cefrecordingclient.h"

#include <QUrl>

namespace {

// Goes through UTF-16, the form QString itself stores, so no character is lost.
QString q(const CefString& s) {
    return QString::fromStdU16String(s.ToString16());
}

} // namespace

bool CefRecordingClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                  CefRefPtr<CefProcessMessage> message) {
    // False when no browser has been created yet or the message is not one of the router's.
    return m_router && m_router->OnProcessMessageReceived(browser, source_process, message);
}

void CefRecordingClient::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
    record.titles.append(q(title));
}

void CefRecordingClient::OnFaviconURLChange(CefRefPtr<CefBrowser>, const std::vector<CefString>& icon_urls) {
    for (const CefString& url : icon_urls)
        record.iconUrls.append(q(url));
}

void CefRecordingClient::OnFullscreenModeChange(CefRefPtr<CefBrowser>, bool fullscreen) {
    record.fullscreen.append(fullscreen);
}

bool CefRecordingClient::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                       const CefString& target_url, const CefString& target_frame_name,
                                       WindowOpenDisposition, bool, const CefPopupFeatures&,
                                       CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                                       CefBrowserSettings&, bool*) {
    // Recorded before the decision, so a cancelled pop-up is in the record as well.
    record.popups.append({q(target_url), q(target_frame_name)});
    // True stops the pop-up; client and windowInfo stay untouched and no new popupClient is made.
    if (cancelPopups)
        return true;
    // The new client starts with default settings, not with copies of this one's. A second allowed
    // pop-up replaces popupClient, which then refers to the latest only.
    popupClient = new CefRecordingClient;
    client = popupClient.get();
    windowInfo.SetAsChild(popupParent, CefRect(0, 0, 0, 0));
    return false;
}

void CefRecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    browsers.append(browser);
    ++record.browsersCreated;
    // One client can receive several browsers; they share the router made for the first, so the
    // handler is registered once.
    if (!m_router) {
        m_router = CefMessageRouterBrowserSide::Create(CefMessageRouterConfig());
        m_router->AddHandler(this, false);
    }
}

void CefRecordingClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    ++record.browsersClosed;
    for (int i = 0; i < browsers.size(); ++i) {
        // Stepping back keeps the index on the element that moves into the gap: removing index 0
        // sets i to -1, and the loop's increment returns it to 0.
        if (browsers[i]->IsSame(browser))
            browsers.removeAt(i--);
    }
    // Lets the router cancel the queries this browser still has pending.
    if (m_router)
        m_router->OnBeforeClose(browser);
}

void CefRecordingClient::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int httpStatusCode) {
    // Main-frame loads keep their status in order; for subframes only the number is kept.
    if (frame->IsMain())
        record.loadEndStatuses.append(httpStatusCode);
    else
        ++record.subframeLoadEnds;
}

void CefRecordingClient::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode errorCode,
                                     const CefString& errorText, const CefString& failedUrl) {
    record.loadErrors.append({static_cast<int>(errorCode), q(errorText), q(failedUrl)});
}

bool CefRecordingClient::OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData> dragData,
                                     DragOperationsMask) {
    std::vector<CefString> names;
    dragData->GetFileNames(names);
    QStringList files;
    for (const CefString& n : names)
        files.append(q(n));
    // A drag without files adds an empty list, so the number of entries equals the number of drags
    // that entered.
    record.dragFiles.append(files);
    // False lets the drag go on.
    return false;
}

bool CefRecordingClient::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefRequest> request, bool) {
    record.navigations.append(
        {q(request->GetURL()), static_cast<uint32>(request->GetTransitionType()), frame->IsMain()});
    // False lets the navigation proceed, so recording does not disturb the load.
    return false;
}

void CefRecordingClient::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                             CefRefPtr<CefContextMenuParams>, CefRefPtr<CefMenuModel> model) {
    ++record.contextMenus;
    // With no items left in the model, there is no menu to show.
    if (emptyContextMenu)
        model->Clear();
}

bool CefRecordingClient::OnKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, CefEventHandle) {
    record.keyEvents.append(event);
    // False leaves the key to the engine's normal handling.
    return false;
}

bool CefRecordingClient::OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int64,
                                 const CefString& request, bool, CefRefPtr<Callback> callback) {
    // Declined before anything is recorded, so such a request never shows up in record.queries.
    if (q(request).startsWith(QLatin1String("decline")))
        return false;
    const QUrl url(q(frame->GetURL()));
    // The origin is the frame's URL without path, query and fragment, which leaves scheme, host
    // and port.
    record.queries.append(
        {q(request), q(frame->GetURL()), frame->IsMain(),
         url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()});
    // A set answerQuery takes over the callback completely: it can answer at once, later or not at
    // all, and no echo is sent.
    if (answerQuery)
        answerQuery(q(request), callback);
    else
        callback->Success((QStringLiteral("echo:") + q(request)).toStdU16String());
    return true;
}

void CefRecordingClient::OnQueryCanceled(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64 query_id) {
    record.cancelledQueries.append(query_id);
}

void CefTestApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
    if (!m_router)
        m_router = CefMessageRouterRendererSide::Create(CefMessageRouterConfig());
    m_router->OnContextCreated(browser, frame, context);
}

void CefTestApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {
    if (m_router)
        m_router->OnContextReleased(browser, frame, context);
}

bool CefTestApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) {
    return m_router && m_router->OnProcessMessageReceived(browser, source_process, message);
}

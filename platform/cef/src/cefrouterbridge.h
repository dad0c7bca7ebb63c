#pragma once

#include "wrapper/cef_message_router.h"

#include <QObject>
#include <QString>
#include <QVariantList>

class CefBrowserImpl;
class QWebChannel;
class QWebEnginePage;

/**
 * The page side of the message router for one browser. Two scripts carry it: in every
 * frame's main world, from document creation, the query and cancel functions, which
 * post to the top window; in the top frame's isolated world, a listener that takes
 * those posts (with the origin the engine gives them) to this object over a web
 * channel that pages cannot reach. Answers come back through the signal `reply` and
 * are posted to the frame that asked.
 */
class CefRouterBridge final : public QObject {
    Q_OBJECT

public:
    CefRouterBridge(CefBrowserImpl* browser, QWebEnginePage* page, const CefMessageRouterConfig& config);

    /** Puts the page functions into every document loaded from now on; false for unusable names. */
    bool install();
    bool isInstalled() const { return m_installed; }
    QString messageName() const { return m_messageName; }
    /** An answer of the browser side for one query. */
    void deliverReply(int frameKey, int requestId, bool success, int errorCode, const QString& text,
                      bool final);
    int pendingCount() const { return m_pending; }
    void browserClosing();

    /** The script of the page functions in every frame. */
    static QString frameScript(const QString& queryName, const QString& cancelName);
    /** The isolated-world script of the top frame (without the web channel library). */
    static QString relayScript();

public slots:
    /** Returns the answers given while the query was handled (each [success, code, text, final]); later ones
     * come by `reply`. */
    QVariantList query(int frameKey, const QString& origin, bool isTop, const QString& url,
                       const QString& name, int parentKey, int requestId, const QString& request,
                       bool persistent);
    /** The top frame's query: the engine knows its URL, so the page passes only the query. */
    QVariantList topQuery(int requestId, const QString& request, bool persistent);
    void cancel(int frameKey, int requestId);
    /** A real click on a link to a local file in the top frame (the engine itself would refuse it). */
    void localFileLink(const QString& url);
    void frameLoaded(int frameKey, const QString& origin, bool isTop, const QString& url, const QString& name,
                     int parentKey);

signals:
    void reply(int frameKey, int requestId, bool success, int errorCode, const QString& text, bool final);

private:
    void sendToBrowserSide(CefRefPtr<CefProcessMessage> message);

    CefBrowserImpl* m_browser = nullptr;
    QWebEnginePage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    QString m_queryName;
    QString m_cancelName;
    QString m_messageName;
    bool m_installed = false;
    int m_pending = 0;
    // The query being handled now: answers to it go back as the call's result.
    int m_syncFrameKey = 0;
    int m_syncRequestId = 0;
    QVariantList m_syncAnswers;
};

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QWebSocket>
#include <functional>

/** One debuggable target of the engine's remote-debugging endpoint. */
struct ZebCdpTarget {
    QString id;
    QString type;
    QString url;
    QString title;
    QString webSocketUrl;
};

/** The list of targets, read over HTTP from the endpoint on 127.0.0.1:port. */
class ZebCdpEndpoint {
public:
    explicit ZebCdpEndpoint(quint16 port)
        : m_port(port) {}
    /** The page targets now; empty when the endpoint does not answer (yet). */
    QList<ZebCdpTarget> pages() const;
    /** Waits until a page target matches; false after timeoutMs. */
    bool waitForPage(const std::function<bool(const ZebCdpTarget&)>& match, ZebCdpTarget* found,
                     int timeoutMs) const;
    bool waitForPageUrl(const QString& urlPart, ZebCdpTarget* found, int timeoutMs) const;

private:
    quint16 m_port;
};

/** A Chrome DevTools Protocol session with one page. */
class ZebCdpPage : public QObject {
    Q_OBJECT

public:
    ZebCdpPage() = default;
    bool open(const ZebCdpTarget& target, int timeoutMs = 20000);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    /** One command; its "result", or an object with "error" (also on a time-out). */
    QJsonObject call(const QString& method, const QJsonObject& params = {}, int timeoutMs = 20000);
    /** Runs expression in the page (promises awaited); its value, or undefined with error set. */
    QJsonValue evaluate(const QString& expression, QString* error = nullptr, int timeoutMs = 20000);
    /** Evaluates expression until it is true; false after timeoutMs. */
    bool waitFor(const QString& expression, int timeoutMs);
    /** The page's cookies for url (the engine's own store: HttpOnly cookies included). */
    QList<QJsonObject> cookies(const QString& url);

private:
    QWebSocket m_socket;
    int m_nextId = 1;
    QList<QJsonObject> m_answers;
};

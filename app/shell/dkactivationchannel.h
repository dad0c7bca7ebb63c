#pragma once

#include "dkactivationtokens.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

/**
 * The way a second start hands its launcher's activation tokens to the running client.
 *
 * The running client listens on a local socket in the user's private runtime folder (per
 * user and session) and serves only peers of its own user (the kernel's peer credentials).
 * A peer sends one line, "activate" followed by one or more of "xdg=TOKEN", "startup=TOKEN"
 * and "open=ID" (a document to open, DkDocumentLink::isFileId), and gets one line back from
 * the handler ("ok ..." or "refused ..."), then the connection ends. Everything runs on the
 * GUI thread's event loop and never waits on a peer: a line longer than kMaxRequestBytes, a
 * peer silent for kReadTimeoutMs, a peer of another user or one beyond kMaxPeers at once is
 * dropped with a log line.
 */
class DkActivationChannel final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequestBytes = 1024;
    static constexpr int kMaxAnswerBytes = 200;
    static constexpr int kReadTimeoutMs = 2000;
    static constexpr int kMaxPeers = 4;

    /** What a second start hands over. */
    struct Request {
        DkActivationTokens tokens;
        QString openFile; // the id of the document to open; empty for none
        bool isEmpty() const { return tokens.isEmpty() && openFile.isEmpty(); }
    };

    /** Gets one request, returns the answer (printable text, one line). */
    using Handler = std::function<QByteArray(const Request&)>;

    explicit DkActivationChannel(QObject* parent = nullptr);
    ~DkActivationChannel() override;

    /**
     * Listens in folder (a private folder, normally DkOs::privateRuntimeFolder()). A socket
     * file left there by an ended client is replaced: only the holder of "DkMainProcess"
     * listens. False, with a log line, when the folder is empty or the socket cannot be made.
     */
    bool listen(const QString& folder, Handler handler);
    void close();
    bool isListening() const;

    static QString socketPath(const QString& folder);

    struct Answer {
        bool answered = false;
        QByteArray text; // the running client's answer, when answered
        QString error;   // why there is no answer
    };
    /** In a second start: sends request and waits at most timeoutMs for the answer. */
    static Answer ask(const QString& folder, const Request& request, int timeoutMs);

    /** The line for request, with its newline; empty when it holds nothing usable. */
    static QByteArray encodeRequest(const Request& request);
    /** Parses one request line (without its newline); false, with why, when it is not one. */
    static bool decodeRequest(const QByteArray& line, Request& request, QString* why = nullptr);

private:
    void receNewConnection();
    void receReadyRead(QLocalSocket* socket);
    void finish(QLocalSocket* socket, const QByteArray& answer);

    QLocalServer* m_server = nullptr;
    Handler m_handler;
    QHash<QLocalSocket*, QByteArray> m_pending;
};

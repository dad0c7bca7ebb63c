#include "dkactivationchannel.h"

#include "dkdocumentlink.h"
#include "dklog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kSocketName[] = "DkActivationChannel";

// The peer's user as the kernel saw it connect; -1 when it cannot tell.
qint64 peerUid(const QLocalSocket* socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return -1;
    return qint64(credentials.uid);
}

// Keeps what is printable of an answer, so a peer's bytes never reach the log raw.
QByteArray printable(const QByteArray& bytes) {
    QByteArray text;
    for (const char c : bytes) {
        if (c >= 0x20 && c <= 0x7e)
            text.append(c);
        else if (c == '\n')
            break;
        else
            text.append('?');
    }
    return text.left(DkActivationChannel::kMaxAnswerBytes);
}

} // namespace

DkActivationChannel::DkActivationChannel(QObject* parent)
    : QObject(parent) {}

DkActivationChannel::~DkActivationChannel() {
    close();
}

QString DkActivationChannel::socketPath(const QString& folder) {
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(kSocketName);
}

bool DkActivationChannel::listen(const QString& folder, Handler handler) {
    close();
    const QString path = socketPath(folder);
    if (path.isEmpty()) {
        DkAllCommon::writeLogAndDebug(
            QStringLiteral("activation channel: no private runtime folder, a second start cannot hand "
                           "over its token"));
        return false;
    }
    m_handler = std::move(handler);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxPeers);
    // Only the holder of "DkMainProcess" gets here: a socket file present is a dead client's.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        DkAllCommon::writeLogAndDebug(QStringLiteral("activation channel: cannot listen: ") +
                                      m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &DkActivationChannel::receNewConnection);
    return true;
}

void DkActivationChannel::close() {
    const QList<QLocalSocket*> sockets = m_pending.keys();
    m_pending.clear();
    for (QLocalSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

bool DkActivationChannel::isListening() const {
    return m_server && m_server->isListening();
}

void DkActivationChannel::receNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (m_pending.size() >= kMaxPeers) {
            DkAllCommon::writeLogAndDebug(
                QStringLiteral("activation channel: too many peers at once, one dropped"));
            socket->abort();
            continue;
        }
        const qint64 uid = peerUid(socket);
        if (uid != qint64(::geteuid())) {
            DkAllCommon::writeLogAndDebug(
                QStringLiteral("activation channel: refused a peer of user %1").arg(uid));
            socket->abort();
            continue;
        }
        m_pending.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receReadyRead(socket); });
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
        QTimer::singleShot(kReadTimeoutMs, socket, [this, socket] {
            if (!m_pending.contains(socket))
                return;
            DkAllCommon::writeLogAndDebug(
                QStringLiteral("activation channel: a peer sent no request in time, dropped"));
            m_pending.remove(socket);
            socket->abort();
        });
        if (socket->bytesAvailable() > 0)
            receReadyRead(socket);
    }
}

void DkActivationChannel::receReadyRead(QLocalSocket* socket) {
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    // Never more than one byte past the limit, however much the peer sends.
    it->append(socket->read(kMaxRequestBytes + 1 - it->size()));
    const qsizetype end = it->indexOf('\n');
    if (end < 0) {
        if (it->size() > kMaxRequestBytes) {
            DkAllCommon::writeLogAndDebug(
                QStringLiteral("activation channel: a request longer than %1 bytes, dropped")
                    .arg(kMaxRequestBytes));
            finish(socket, "refused too-long");
        }
        return;
    }
    const QByteArray line = it->left(end);
    Request request;
    QString why;
    if (!decodeRequest(line, request, &why)) {
        DkAllCommon::writeLogAndDebug(
            QStringLiteral("activation channel: not a request (%1), dropped").arg(why));
        finish(socket, "refused not-a-request");
        return;
    }
    finish(socket, m_handler ? printable(m_handler(request)) : QByteArray("refused no-handler"));
}

void DkActivationChannel::finish(QLocalSocket* socket, const QByteArray& answer) {
    m_pending.remove(socket);
    socket->disconnect(this);
    socket->write(answer + '\n');
    // Sends what is written, then ends the connection (and deletes the socket).
    socket->disconnectFromServer();
}

QByteArray DkActivationChannel::encodeRequest(const Request& request) {
    QByteArray line = "activate";
    if (DkActivationTokens::isUsable(request.tokens.xdgActivation))
        line += " xdg=" + request.tokens.xdgActivation;
    if (DkActivationTokens::isUsable(request.tokens.startupId))
        line += " startup=" + request.tokens.startupId;
    if (DkDocumentLink::isFileId(request.openFile))
        line += " open=" + request.openFile.toLatin1();
    return line == "activate" ? QByteArray() : line + '\n';
}

bool DkActivationChannel::decodeRequest(const QByteArray& line, Request& request, QString* why) {
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    request = {};
    DkActivationTokens& tokens = request.tokens;
    const QList<QByteArray> words = line.split(' ');
    if (words.first() != "activate")
        return fail(QStringLiteral("no \"activate\""));
    if (words.size() < 2)
        return fail(QStringLiteral("no token"));
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray& word = words.at(i);
        const qsizetype equals = word.indexOf('=');
        const QByteArray key = word.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : word.mid(equals + 1);
        if (key == "open") {
            if (!request.openFile.isEmpty())
                return fail(QStringLiteral("field given twice"));
            if (!DkDocumentLink::isFileId(QString::fromLatin1(value)))
                return fail(QStringLiteral("not a document id"));
            request.openFile = QString::fromLatin1(value);
            continue;
        }
        QByteArray* field = key == "xdg"       ? &tokens.xdgActivation
                            : key == "startup" ? &tokens.startupId
                                               : nullptr;
        if (!field)
            return fail(QStringLiteral("unknown field"));
        if (!field->isEmpty())
            return fail(QStringLiteral("field given twice"));
        if (!DkActivationTokens::isUsable(value))
            return fail(QStringLiteral("unusable token"));
        *field = value;
    }
    return true;
}

DkActivationChannel::Answer DkActivationChannel::ask(const QString& folder, const Request& what,
                                                     int timeoutMs) {
    Answer answer;
    const QByteArray request = encodeRequest(what);
    const QString path = socketPath(folder);
    if (request.isEmpty() || path.isEmpty()) {
        answer.error = request.isEmpty() ? QStringLiteral("nothing usable to hand over")
                                         : QStringLiteral("no private folder");
        return answer;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) {
        answer.error = socket.errorString();
        return answer;
    }
    socket.write(request);
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= kMaxAnswerBytes) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply.append(socket.read(kMaxAnswerBytes + 1 - reply.size()));
    }
    if (!reply.contains('\n')) {
        answer.error = deadline.hasExpired() ? QStringLiteral("no answer in %1 ms").arg(timeoutMs)
                                             : QStringLiteral("the connection ended without an answer");
        return answer;
    }
    answer.answered = true;
    answer.text = printable(reply);
    return answer;
}

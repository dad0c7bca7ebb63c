#include "dkdownloadtask.h"

#include "dkapi.h"
#include "dkfilenames.h"
#include "dklog.h"
#include "dktransferrules.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace DkCore {

DkDownloadTask::DkDownloadTask(QNetworkAccessManager* network, DkDownloadRequest request, QString transferId,
                               QObject* parent)
    : DkTransferTask(network, std::move(transferId), parent)
    , m_request(std::move(request))
    , m_partial(QDir(m_request.saveDir).filePath(DkTransferRules::partialFileName(m_request.fileId))) {}

DkDownloadTask::~DkDownloadTask() {
    abandon(m_reply);
    m_partial.close(); // the partial file stays for a later process
}

DkDownloadTask* DkDownloadTask::fromEntry(QNetworkAccessManager* network, const QJsonObject& entry,
                                          QObject* parent) {
    DkDownloadRequest request;
    request.fileId = DkApi::fieldText(entry, "fileId");
    request.groupId = DkApi::fieldText(entry, "groupId");
    request.fileName = entry.value(QLatin1String("fileName")).toString();
    request.fileSize = entry.value(QLatin1String("fileSize")).toInteger(-1);
    request.historyId = DkApi::fieldText(entry, "historyId");
    request.saveDir = entry.value(QLatin1String("saveDir")).toString();
    const QString transferId = entry.value(QLatin1String("transferId")).toString();
    if (!DkApi::isId(request.fileId) || (!request.historyId.isEmpty() && !DkApi::isId(request.historyId)) ||
        !QDir::isAbsolutePath(request.saveDir) || transferId.isEmpty())
        return nullptr;
    request.saveDir = QDir::cleanPath(request.saveDir);
    auto* task = new DkDownloadTask(network, request, transferId, parent);
    task->m_etag = entry.value(QLatin1String("etag")).toString();
    return task;
}

QJsonObject DkDownloadTask::identity() const {
    QJsonObject object;
    object.insert(QStringLiteral("transferId"), m_transferId);
    object.insert(QStringLiteral("fileId"), m_request.fileId);
    object.insert(QStringLiteral("groupId"), m_request.groupId);
    object.insert(QStringLiteral("fileName"), m_request.fileName);
    object.insert(QStringLiteral("saveDir"), m_request.saveDir);
    return object;
}

QJsonObject DkDownloadTask::entry() const {
    QJsonObject object = identity();
    object.insert(QStringLiteral("kind"), QStringLiteral("download"));
    object.insert(QStringLiteral("fileSize"), m_request.fileSize);
    object.insert(QStringLiteral("historyId"), m_request.historyId);
    object.insert(QStringLiteral("etag"), m_etag);
    return object;
}

void DkDownloadTask::refuse(const QString& errCode, const QString& why) {
    m_refusalCode = errCode;
    m_refusal = why;
}

void DkDownloadTask::start() {
    if (m_phase == Phase::Ended || m_phase == Phase::Running)
        return;
    beginRun();
    m_fetched = 0;
    m_rangeRefused = false;
    m_reportedAll = false;
    if (m_refusalCode.isEmpty() && !m_etag.isEmpty()) {
        // A continued download shows from its first state how much it already has.
        const QFileInfo partial(partialPath());
        m_received = partial.isFile() && !partial.isSymLink() ? partial.size() : 0;
        if (m_total < 0 && m_request.fileSize > 0)
            m_total = m_request.fileSize;
    }
    report(QStringLiteral("start"));
    if (!m_refusalCode.isEmpty()) {
        fail(m_refusalCode, m_refusal);
        return;
    }
    if (m_sessionId.isEmpty()) {
        fail(QStringLiteral("userNotLogin"), QString());
        return;
    }
    if (!QFileInfo(m_request.saveDir).isDir()) {
        fail(QStringLiteral("WriteError"), QStringLiteral("the target folder does not exist"));
        return;
    }
    if (!openPartial()) {
        fail(QStringLiteral("WriteError"), m_writeError);
        return;
    }
    m_phase = Phase::Running;
    fetch();
}

void DkDownloadTask::pause() {
    if (m_phase == Phase::Ended)
        return;
    m_retry.stop();
    abandon(m_reply);
    m_partial.close();
    m_phase = Phase::Paused;
}

void DkDownloadTask::cancel() {
    if (m_phase == Phase::Ended)
        return;
    m_retry.stop();
    abandon(m_reply);
    end(QStringLiteral("canceled"));
}

void DkDownloadTask::reportAgain() {
    if (m_phase == Phase::Running || m_phase == Phase::Waiting)
        report(m_lastState == QLatin1String("start") ? m_lastState : QStringLiteral("progress"));
}

bool DkDownloadTask::openPartial() {
    if (!m_partial.open(m_writeError))
        return false;
    // Bytes of unknown origin are never continued.
    m_received = m_etag.isEmpty() ? 0 : m_partial.size();
    if (m_received == 0 && m_partial.size() > 0)
        return m_partial.restart(m_writeError);
    return m_partial.seek(m_received);
}

bool DkDownloadTask::restartFromZero() {
    m_received = 0;
    return m_partial.restart(m_writeError);
}

void DkDownloadTask::fetch() {
    if (m_phase == Phase::Ended || m_phase == Phase::Paused)
        return;
    m_phase = Phase::Running;
    m_statusChecked = false;
    m_badRange = false;
    QUrlQuery query;
    if (!m_request.historyId.isEmpty())
        query.addQueryItem(QStringLiteral("historyid"), m_request.historyId);
    QNetworkRequest request = DkApi::request(
        m_origin, QStringLiteral("/api/v1/files/%1/content").arg(m_request.fileId), query, m_sessionId);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Encoding", "identity"); // the byte count must be the file's
    if (m_received > 0 && !m_etag.isEmpty()) {
        request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(m_received) + '-');
        request.setRawHeader("If-Range", m_etag.toLatin1());
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(60000);
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kReadBuffer); // bounds memory whatever the file's size
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &DkDownloadTask::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &DkDownloadTask::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &DkDownloadTask::onFinished);
}

void DkDownloadTask::onMetaData() {
    if (m_statusChecked || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_statusChecked = true;
    const int code = status.toInt();
    if (code != 200 && code != 206)
        return; // the JSON error body is read in onFinished
    if (code == 200) {
        // The whole file: it changed since the partial bytes were fetched, or there were none.
        if (m_received > 0 && !restartFromZero()) {
            m_reply->abort();
            return;
        }
        bool known = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            m_total = length;
        else if (const QByteArray size = m_reply->rawHeader("X-Zeb-File-Size"); !size.isEmpty())
            m_total = size.toLongLong();
        else
            m_total = m_request.fileSize;
    } else {
        qint64 start = 0, end = 0, size = 0;
        if (!DkTransferRules::parseContentRange(m_reply->rawHeader("Content-Range"), start, end, size) ||
            start != m_received || end != size - 1) {
            m_badRange = true;
            m_reply->abort();
            return;
        }
        m_total = size;
    }
    const QString etag = QString::fromLatin1(m_reply->rawHeader("ETag"));
    if (etag != m_etag) {
        m_etag = etag;
        emit entryChanged(); // written before the first byte of this version
    }
}

void DkDownloadTask::onReadyRead() {
    if (!m_reply || m_phase != Phase::Running)
        return;
    onMetaData();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((status != 200 && status != 206) || m_badRange)
        return; // keep the (small) error body for onFinished
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(kReadBuffer);
        if (!m_partial.write(chunk, m_writeError)) {
            m_reply->abort();
            return;
        }
        m_received += chunk.size();
        m_fetched += chunk.size();
    }
    if (m_reportedAll)
        return;
    const bool complete = m_total > 0 && m_received >= m_total;
    if (complete || m_throttle.due()) {
        m_reportedAll = complete;
        report(QStringLiteral("progress"));
    }
}

void DkDownloadTask::onFinished() {
    if (!m_reply || m_phase != Phase::Running)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool content = status == 200 || status == 206;
    if (content && error == QNetworkReply::NoError)
        onReadyRead();
    const QByteArray rest = content ? QByteArray() : m_reply->readAll();
    const QString errorText = m_reply->errorString();
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;

    if (!m_writeError.isEmpty()) {
        fail(QStringLiteral("WriteError"), m_writeError);
        return;
    }
    if (m_badRange || status == 416) {
        // The partial file does not fit the service's file: fetch it whole.
        if (!restartFromZero()) {
            fail(QStringLiteral("WriteError"), m_writeError);
            return;
        }
        if (m_rangeRefused) {
            transient(QStringLiteral("the service did not continue the partial file"), false);
        } else {
            m_rangeRefused = true;
            fetch();
        }
        return;
    }
    if (content && error == QNetworkReply::NoError) {
        if (m_total >= 0 && m_received == m_total)
            complete();
        else if (m_total >= 0 && m_received < m_total)
            transient(QStringLiteral("received %1 of %2 bytes").arg(m_received).arg(m_total), false);
        else
            fail(QStringLiteral("SizeMismatch"),
                 QStringLiteral("received %1 of %2 bytes").arg(m_received).arg(m_total));
        return;
    }
    if ((status == 0 && error == QNetworkReply::SslHandshakeFailedError) ||
        error == QNetworkReply::ProxyAuthenticationRequiredError) {
        const DkApiReply refused = DkApi::transportFailure(error, errorText);
        DkAllCommon::writeLog(QStringLiteral("%1: %2").arg(logName(), errorText));
        fail(refused.errCode, refused.errMsg);
        return;
    }
    if (content || DkTransferRules::isTransientStatus(status)) {
        // A cut body or no answer at all: the service may be gone, not merely busy.
        const bool unanswered = status == 0 || (content && error != QNetworkReply::NoError);
        transient(status > 0 && !content ? QStringLiteral("HTTP %1").arg(status) : errorText, unanswered);
        return;
    }
    const DkApiReply reply = DkApi::parse(status, rest);
    if (reply.errCode == QLatin1String("userNotLogin"))
        waitForSignIn(reply.errMsg);
    else if (!reply.ok() && reply.errCode != QLatin1String(DkApi::kBadResponse))
        fail(reply.errCode, reply.errMsg);
    else
        fail(QStringLiteral("NetworkError"), QStringLiteral("HTTP %1").arg(status));
}

void DkDownloadTask::complete() {
    QString error;
    if (!m_partial.flush(error)) {
        fail(QStringLiteral("WriteError"), error);
        return;
    }
    if (!m_partial.giveUsersMode())
        DkAllCommon::writeLog(
            QStringLiteral("%1: keeping the file private, its mode could not be set").arg(logName()));
    m_partial.close();
    QString name = DkFileNames::safeName(m_request.fileName);
    if (name.isEmpty())
        name = QStringLiteral("file-") + m_request.fileId;
    const QString placed = DkFileNames::moveIntoPlace(partialPath(), m_request.saveDir, name);
    if (placed.isEmpty()) {
        fail(QStringLiteral("WriteError"), QStringLiteral("no free name for the file"));
        return;
    }
    m_partial.forget(); // it is the user's file now
    m_savePath = placed;
    end(QStringLiteral("done"));
}

QString DkDownloadTask::logName() const {
    return QStringLiteral("download of file ") + m_request.fileId;
}

void DkDownloadTask::fail(const QString& errCode, const QString& errMsg) {
    DkAllCommon::writeLog(QStringLiteral("%1 failed: %2 %3").arg(logName(), errCode, errMsg));
    end(QStringLiteral("failed"), errCode, errMsg);
}

void DkDownloadTask::ending(const QString& state) {
    if (state != QLatin1String("done"))
        dropPartial();
}

void DkDownloadTask::report(const QString& state, const QString& errCode, const QString& errMsg,
                            bool retrying) {
    m_lastState = state;
    const qint64 elapsed = m_clock.isValid() ? m_clock.elapsed() : 0;
    QJsonObject object = identity();
    object.insert(QStringLiteral("type"), QStringLiteral("download"));
    object.insert(QStringLiteral("savePath"), m_savePath);
    object.insert(QStringLiteral("received"), m_received);
    object.insert(QStringLiteral("total"), m_total < 0 ? 0 : m_total);
    object.insert(QStringLiteral("percent"), m_total > 0 ? int(m_received * 100 / m_total) : 0);
    object.insert(QStringLiteral("speed"), elapsed > 0 ? m_fetched * 1000 / elapsed : 0);
    emit stateChanged(
        DkTransferRules::stateText(object, state, errCode, errMsg, retrying, m_retry.retryAt()));
}

void DkDownloadTask::dropPartial() {
    // Only a request that could be fetched has a partial file (its id is a plain number).
    if (!m_refusalCode.isEmpty() || !DkApi::isId(m_request.fileId))
        m_partial.forget();
    else
        m_partial.remove();
}

} // namespace DkCore

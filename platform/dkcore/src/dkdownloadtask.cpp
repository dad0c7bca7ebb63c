#include "dkdownloadtask.h"

#include "dkapi.h"
#include "dkfilenames.h"
#include "dklog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace DkCore {

DkDownloadTask::DkDownloadTask(QNetworkAccessManager* network, DkDownloadRequest request, QString origin,
                               QString sessionId, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_request(std::move(request))
    , m_origin(std::move(origin))
    , m_sessionId(std::move(sessionId)) {}

DkDownloadTask::~DkDownloadTask() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
    dropTemporary();
}

void DkDownloadTask::start() {
    m_clock.start();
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
    if (!openTemporary()) {
        fail(QStringLiteral("WriteError"), m_file.errorString());
        return;
    }
    QUrlQuery query;
    if (!m_request.historyId.isEmpty())
        query.addQueryItem(QStringLiteral("historyid"), m_request.historyId);
    QNetworkRequest request = DkApi::request(
        m_origin, QStringLiteral("/api/v1/files/%1/content").arg(m_request.fileId), query, m_sessionId);
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Encoding", "identity"); // the byte count must be the file's
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(60000);
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kReadBuffer); // bounds memory whatever the file's size
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &DkDownloadTask::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &DkDownloadTask::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &DkDownloadTask::onFinished);
}

void DkDownloadTask::cancel() {
    if (m_ended)
        return;
    m_canceled = true;
    if (m_reply)
        m_reply->abort(); // finished follows synchronously
    else
        end(QStringLiteral("canceled"));
}

void DkDownloadTask::refuse(const QString& errCode, const QString& why) {
    m_refusalCode = errCode;
    m_refusal = why;
}

bool DkDownloadTask::openTemporary() {
    const QDir dir(m_request.saveDir);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".zebdocs-%1-%2.part")
                                 .arg(m_request.fileId)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        m_file.setFileName(dir.filePath(name));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
    }
    return false;
}

void DkDownloadTask::dropTemporary() {
    if (m_file.fileName().isEmpty())
        return;
    m_file.close();
    if (m_file.exists())
        m_file.remove();
    m_file.setFileName(QString());
}

void DkDownloadTask::onMetaData() {
    if (m_statusChecked || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_statusChecked = true;
    if (status.toInt() != 200)
        return; // the JSON error body is read in onFinished
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known)
        m_total = length;
    else if (const QByteArray size = m_reply->rawHeader("X-Zeb-File-Size"); !size.isEmpty())
        m_total = size.toLongLong();
    else
        m_total = m_request.fileSize;
}

void DkDownloadTask::onReadyRead() {
    if (!m_reply || m_ended)
        return;
    onMetaData();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return; // keep the (small) error body for onFinished
    while (m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(kReadBuffer);
        if (m_file.write(chunk) != chunk.size()) {
            m_writeError = m_file.errorString();
            m_reply->abort();
            return;
        }
        m_received += chunk.size();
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
    if (m_ended)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = m_reply->error();
    if (status == 200 && error == QNetworkReply::NoError)
        onReadyRead();
    const QByteArray rest = status == 200 ? QByteArray() : m_reply->readAll();
    const QString errorText = m_reply->errorString();
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;

    if (m_canceled) {
        end(QStringLiteral("canceled"));
        return;
    }
    if (!m_writeError.isEmpty()) {
        fail(QStringLiteral("WriteError"), m_writeError);
        return;
    }
    if (status != 200) {
        const DkApiReply reply = status > 0 ? DkApi::parse(status, rest) : DkApiReply{};
        if (status > 0 && !reply.ok() && reply.errCode != QLatin1String(DkApi::kBadResponse))
            fail(reply.errCode, reply.errMsg);
        else
            fail(QStringLiteral("NetworkError"),
                 status > 0 ? QStringLiteral("HTTP %1").arg(status) : errorText);
        return;
    }
    if (error != QNetworkReply::NoError) {
        fail(QStringLiteral("NetworkError"), errorText);
        return;
    }
    if (m_total < 0 || m_received != m_total) {
        fail(QStringLiteral("SizeMismatch"),
             QStringLiteral("received %1 of %2 bytes").arg(m_received).arg(m_total));
        return;
    }
    if (!m_file.flush()) {
        fail(QStringLiteral("WriteError"), m_file.errorString());
        return;
    }
    m_file.close();
    QString name = DkFileNames::safeName(m_request.fileName);
    if (name.isEmpty())
        name = QStringLiteral("file-") + m_request.fileId;
    const QString placed = DkFileNames::moveIntoPlace(m_file.fileName(), m_request.saveDir, name);
    if (placed.isEmpty()) {
        fail(QStringLiteral("WriteError"), QStringLiteral("no free name for the file"));
        return;
    }
    m_file.setFileName(QString()); // it is the user's file now
    m_savePath = placed;
    end(QStringLiteral("done"));
}

void DkDownloadTask::fail(const QString& errCode, const QString& errMsg) {
    DkAllCommon::writeLog(
        QStringLiteral("download of file %1 failed: %2 %3").arg(m_request.fileId, errCode, errMsg));
    end(QStringLiteral("failed"), errCode, errMsg);
}

void DkDownloadTask::end(const QString& state, const QString& errCode, const QString& errMsg) {
    if (m_ended)
        return;
    m_ended = true;
    dropTemporary();
    report(state, errCode, errMsg);
    emit finished();
}

void DkDownloadTask::report(const QString& state, const QString& errCode, const QString& errMsg) {
    const qint64 elapsed = m_clock.isValid() ? m_clock.elapsed() : 0;
    QJsonObject object;
    object.insert(QStringLiteral("type"), QStringLiteral("download"));
    object.insert(QStringLiteral("state"), state);
    object.insert(QStringLiteral("fileId"), m_request.fileId);
    object.insert(QStringLiteral("groupId"), m_request.groupId);
    object.insert(QStringLiteral("fileName"), m_request.fileName);
    object.insert(QStringLiteral("saveDir"), m_request.saveDir);
    object.insert(QStringLiteral("savePath"), m_savePath);
    object.insert(QStringLiteral("received"), m_received);
    object.insert(QStringLiteral("total"), m_total < 0 ? 0 : m_total);
    object.insert(QStringLiteral("percent"), m_total > 0 ? int(m_received * 100 / m_total) : 0);
    object.insert(QStringLiteral("speed"), elapsed > 0 ? m_received * 1000 / elapsed : 0);
    object.insert(QStringLiteral("errCode"), errCode);
    object.insert(QStringLiteral("errMsg"), errMsg);
    emit stateChanged(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace DkCore

#include "zebe2eservice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

ZebE2eService::~ZebE2eService() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool ZebE2eService::start(const QString& dataFolder, const QString& www, const QString& installed) {
    const QString program = installed.isEmpty()
                                ? QCoreApplication::applicationDirPath() + QStringLiteral("/zebdocs-service")
                                : installed;
    m_program = program;
    m_arguments = QStringList{QStringLiteral("--data"), dataFolder, QStringLiteral("--seed"),
                              QStringLiteral("--test-hooks")};
    if (!www.isEmpty())
        m_arguments << QStringLiteral("--www") << www;
    return launch(QStringLiteral("127.0.0.1:0"));
}

void ZebE2eService::kill() {
    m_process.kill();
    m_process.waitForFinished(10000);
}

bool ZebE2eService::startAgain() {
    return launch(QStringLiteral("127.0.0.1:%1").arg(port()));
}

quint16 ZebE2eService::port() const {
    return quint16(QUrl(m_origin).port());
}

bool ZebE2eService::launch(const QString& listen) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(m_program, QStringList{QStringLiteral("--listen"), listen} + m_arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start %1").arg(m_program);
        return false;
    }
    const QRegularExpression listening(QStringLiteral("^listening on (127\\.0\\.0\\.1:\\d+)"));
    const QDeadlineTimer deadline(30000); // seeding makes a 64 MiB file
    while (!deadline.hasExpired()) {
        if (!m_process.canReadLine() &&
            !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            const QRegularExpressionMatch match = listening.match(line);
            if (match.hasMatch()) {
                m_origin = QStringLiteral("http://") + match.captured(1);
                return true;
            }
        }
    }
    m_error =
        QStringLiteral("the service did not report its port: ") + QString::fromUtf8(m_process.readAll());
    return false;
}

QJsonObject ZebE2eService::post(const QString& path, const QJsonObject& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(m_origin + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer =
        reply->isFinished() ? QJsonDocument::fromJson(reply->readAll()).object() : QJsonObject();
    reply->abort();
    reply->deleteLater();
    return answer;
}

QStringList ZebE2eService::takeLines() {
    QStringList lines;
    while (m_process.canReadLine())
        lines << QString::fromUtf8(m_process.readLine()).trimmed();
    return lines;
}

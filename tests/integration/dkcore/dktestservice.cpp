#include "dktestservice.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QUrlQuery>

DkTestService::DkTestService() = default;

DkTestService::~DkTestService() {
    kill();
}

QString DkTestService::executable() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zebdocs-service");
}

void DkTestService::useTls(const QString& certificateFile, const QString& keyFile) {
    m_certificate = certificateFile;
    m_key = keyFile;
}

bool DkTestService::start(QString& why, int port) {
    if (!m_data.isValid()) {
        why = QStringLiteral("no temporary data folder");
        return false;
    }
    if (!QFileInfo(executable()).isExecutable()) {
        why = QStringLiteral("service not built: ") + executable();
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                          QStringLiteral("--data"),   m_data.path(),
                          QStringLiteral("--seed"),   QStringLiteral("--test-hooks")};
    if (!m_certificate.isEmpty())
        arguments << QStringLiteral("--tls-cert") << m_certificate << QStringLiteral("--tls-key") << m_key;
    m_log.clear();
    m_process->start(executable(), arguments);
    if (!m_process->waitForStarted(20000)) {
        why = QStringLiteral("service did not start: ") + m_process->errorString();
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray line;
    while (!line.contains('\n')) {
        if (!m_process->waitForReadyRead(30000)) {
            why = QStringLiteral("service printed no address");
            return false;
        }
        line += m_process->readLine();
    }
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(line));
    if (!match.hasMatch()) {
        why = QStringLiteral("unexpected first line: ") + QString::fromUtf8(line);
        return false;
    }
    m_port = match.captured(1).toInt();
    m_origin =
        QStringLiteral("%1://127.0.0.1:%2").arg(m_certificate.isEmpty() ? "http" : "https").arg(m_port);
    // Keep reading the request log so that the pipe never fills.
    m_log = m_process->readAllStandardOutput();
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
                     [this, p = m_process.get()] {
                         m_log += p->readAllStandardOutput();
                         if (m_log.size() > 1024 * 1024)
                             m_log = m_log.right(512 * 1024);
                     });
    return true;
}

void DkTestService::kill() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

bool DkTestService::useAsClientSettings(const QString& iniPath, const QString& driveOrigin) const {
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("service"));
        for (const char* key : {"account", "payment", "webHome"})
            ini.setValue(QLatin1String(key), m_origin);
        ini.setValue(QStringLiteral("drive"), driveOrigin.isEmpty() ? m_origin : driveOrigin);
        ini.setValue(QStringLiteral("cookieUrl"), m_origin + QLatin1Char('/'));
        ini.setValue(QStringLiteral("probeUrl"), m_origin + QStringLiteral("/robots.txt"));
        ini.endGroup();
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    qputenv("ZEBDOCS_CONFIG", QFile::encodeName(iniPath));
    return true;
}

DkTestReply DkTestService::call(const QByteArray& verb, const QString& path, const QJsonObject& body,
                                const QString& sessionId) const {
    return callAt(m_origin, verb, path, body, sessionId);
}

DkTestReply DkTestService::callAt(const QString& origin, const QByteArray& verb, const QString& path,
                                  const QJsonObject& body, const QString& sessionId) {
    QNetworkAccessManager network;
    QUrl url(origin);
    const int question = path.indexOf(QLatin1Char('?'));
    url.setPath(question < 0 ? path : path.left(question));
    if (question >= 0)
        url.setQuery(path.mid(question + 1));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!sessionId.isEmpty())
        request.setRawHeader("X-Zeb-Session", sessionId.toLatin1());
    request.setTransferTimeout(20000);
    const QByteArray payload =
        verb == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = network.sendCustomRequest(request, verb, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    DkTestReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    result.errCode = envelope.value(QLatin1String("errCode")).toString();
    result.data = envelope.value(QLatin1String("data")).toObject();
    delete reply;
    return result;
}

QString DkTestService::ssidFor(int type, const QString& identity, const QString& role) const {
    QJsonObject body{{QStringLiteral("type"), type},
                     {QStringLiteral("identity"), identity},
                     {QStringLiteral("nickname"), identity},
                     {QStringLiteral("callback"), QStringLiteral("client")},
                     {QStringLiteral("role"), role}};
    return call("POST", QStringLiteral("/api/v1/web/identity-login"), body)
        .data.value(QLatin1String("ssid"))
        .toString();
}

QString DkTestService::randCodeFor(const QString& account, const QString& password) const {
    QJsonObject body{{QStringLiteral("account"), account}, {QStringLiteral("password"), password}};
    return call("POST", QStringLiteral("/api/v1/web/account-login"), body)
        .data.value(QLatin1String("randCode"))
        .toString();
}

QString DkTestService::fileIdByName(const QString& sessionId, const QString& fname, qint64* size) const {
    const DkTestReply groups = call("GET", QStringLiteral("/api/v1/groups"), {}, sessionId);
    const QString group = groups.data.value(QLatin1String("groups"))
                              .toArray()
                              .at(0)
                              .toObject()
                              .value(QLatin1String("groupid"))
                              .toString();
    const DkTestReply files =
        call("GET", QStringLiteral("/api/v1/files?groupid=%1&parentid=0").arg(group), {}, sessionId);
    for (const QJsonValue& item : files.data.value(QLatin1String("items")).toArray()) {
        const QJsonObject object = item.toObject();
        if (object.value(QLatin1String("fname")).toString() == fname) {
            if (size)
                *size = object.value(QLatin1String("fsize")).toInteger();
            return object.value(QLatin1String("id")).toString();
        }
    }
    return {};
}

QString dkFindInFiles(const QString& root, const QByteArray& needle) {
    if (needle.isEmpty())
        return {};
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (file.readAll().contains(needle))
            return path;
    }
    return {};
}

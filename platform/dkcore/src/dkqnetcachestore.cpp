#include "dkqnetcachestore.h"

#include "dkfolders.h"
#include "dklog.h"
#include "dknetworkproxy.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

namespace DkCore {

namespace {

const char kCacheFolderName[] = "netcache";

// A short, plain suffix from the URL's path keeps the file's kind visible to viewers.
QString suffixOf(const QUrl& url) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString suffix = QFileInfo(url.path()).suffix();
    return plain.match(suffix).hasMatch() ? QLatin1Char('.') + suffix.toLower() : QString();
}

} // namespace

DkQNetCacheStore& DkQNetCacheStore::instance() {
    static DkQNetCacheStore* store = new DkQNetCacheStore; // lives until the process ends
    return *store;
}

DkQNetCacheStore::DkQNetCacheStore()
    : m_network(new QNetworkAccessManager(this)) {
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    DkNetworkProxy::install(m_network);
}

QString DkQNetCacheStore::cachePath(const QString& url, const QString& key) const {
    QString folder;
    try {
        folder = DkAllCommon::getRootSubFolder(QLatin1String(kCacheFolderName));
    } catch (const std::exception& e) {
        DkAllCommon::writeLog(QStringLiteral("netcache: no cache folder: ") + QString::fromUtf8(e.what()));
        return {};
    }
    const QString name = key.isEmpty() ? QStringLiteral("url:") + url : QStringLiteral("key:") + key;
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(folder).filePath(QString::fromLatin1(hash) + suffixOf(QUrl(url)));
}

void DkQNetCacheStore::reply(Callback callback, bool ok, const QString& path) {
    QTimer::singleShot(0, &instance(), [callback = std::move(callback), ok, path] { callback(ok, path); });
}

void DkQNetCacheStore::fetch(const QString& url, const QString& path, Callback callback) {
    const QUrl parsed(url);
    const bool http = parsed.isValid() &&
                      (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https"));
    if (!http || path.isEmpty()) {
        reply(std::move(callback), false, QString());
        return;
    }
    if (QFileInfo(path).isFile()) {
        reply(std::move(callback), true, path);
        return;
    }
    auto found = m_pending.find(path);
    if (found != m_pending.end()) {
        found->callbacks.push_back(std::move(callback));
        return;
    }
    m_pending[path].callbacks.push_back(std::move(callback));
    start(url, path);
}

void DkQNetCacheStore::start(const QString& url, const QString& path) {
    Pending& pending = m_pending[path];
    pending.file = new QFile(path + QStringLiteral(".part"), this);
    if (!pending.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        DkAllCommon::writeLog(QStringLiteral("netcache: cannot write ") + pending.file->fileName());
        QTimer::singleShot(0, this, [this, path] { complete(path, false); });
        return;
    }
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network->get(request);
    pending.reply = reply;
    QFile* file = pending.file;
    connect(reply, &QNetworkReply::readyRead, this, [reply, file] { file->write(reply->readAll()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, path] {
        file->write(reply->readAll());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = reply->error() == QNetworkReply::NoError && status == 200 && file->flush();
        if (!ok) {
            DkAllCommon::writeLog(QStringLiteral("netcache: download failed, status %1: %2")
                                      .arg(status)
                                      .arg(reply->errorString()));
        }
        complete(path, ok);
    });
}

void DkQNetCacheStore::complete(const QString& path, bool ok) {
    Pending pending = m_pending.take(path);
    if (pending.reply)
        pending.reply->deleteLater();
    if (pending.file) {
        pending.file->close();
        if (ok) {
            QFile::remove(path); // a file that appeared meanwhile is replaced by the fresh copy
            ok = pending.file->rename(path);
        }
        if (!ok)
            pending.file->remove();
        pending.file->deleteLater();
    }
    for (Callback& callback : pending.callbacks)
        callback(ok, ok ? path : QString());
}

} // namespace DkCore

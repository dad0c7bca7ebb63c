#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace DkCore {

/**
 * The GUI thread's downloader behind DkQNetCache: one cache file per entry name, one
 * download per file however many caches ask for it at once. A download is written to
 * a temporary name beside its cache file and renamed when it completed without error.
 */
class DkQNetCacheStore final : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(bool ok, const QString& path)>;

    static DkQNetCacheStore& instance();

    /** The cache file for url and key (both may be empty), or empty when there is no cache folder. */
    QString cachePath(const QString& url, const QString& key) const;

    /** Calls back on the GUI thread, never before fetch() returned. */
    void fetch(const QString& url, const QString& path, Callback callback);

private:
    DkQNetCacheStore();

    struct Pending {
        QNetworkReply* reply = nullptr;
        QFile* file = nullptr;
        std::vector<Callback> callbacks;
    };

    void start(const QString& url, const QString& path);
    void complete(const QString& path, bool ok);
    static void reply(Callback callback, bool ok, const QString& path);

    QNetworkAccessManager* m_network = nullptr;
    QHash<QString, Pending> m_pending;
};

} // namespace DkCore

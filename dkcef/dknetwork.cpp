#include "dknetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace DkCef {

DkNetwork::DkNetwork()
    // Held by a shared owner that deletes it; the Qt parent only ties it to this thread.
    : m_manager(new QNetworkAccessManager(this), [](QNetworkAccessManager* m) { delete m; }) {}

DkNetwork* DkNetwork::instance() {
    static DkNetwork network;
    return &network;
}

QNetworkReply* DkNetwork::get(const QString& url) {
    return m_manager->get(QNetworkRequest(QUrl(url)));
}

} // namespace DkCef

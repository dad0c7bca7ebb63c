#include "dkonlinewatcher.h"

#include "dknetworkproxy.h"
#include "dksettings.h"
#include "dktablifecyclerules.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

constexpr int ProbeTimeoutMs = 5000;

} // namespace

DkOnlineWatcher* DkOnlineWatcher::instance() {
    static auto* watcher = new DkOnlineWatcher;
    return watcher;
}

DkOnlineWatcher::DkOnlineWatcher() {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DkOnlineWatcher::probe);
}

void DkOnlineWatcher::watch(QObject* view) {
    m_views.removeAll(nullptr);
    if (!view || m_views.contains(view))
        return;
    m_views.append(view);
    if (m_views.size() == 1) {
        m_attempt = DkTabLifecycleRules::firstProbeAttempt(
            m_attempt, m_serviceBack.isValid() ? m_serviceBack.elapsed() : -1);
        schedule();
    }
}

void DkOnlineWatcher::unwatch(QObject* view) {
    m_views.removeAll(view);
    m_views.removeAll(nullptr);
    if (m_views.isEmpty()) {
        m_timer.stop();
        if (m_reply)
            m_reply->abort();
    }
}

void DkOnlineWatcher::schedule() {
    if (m_views.isEmpty() || m_reply)
        return;
    m_timer.start(DkTabLifecycleRules::probeDelayMs(m_attempt));
}

void DkOnlineWatcher::probe() {
    m_views.removeAll(nullptr);
    if (m_views.isEmpty())
        return;
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        DkNetworkProxy::install(m_network);
    }
    QNetworkRequest request{QUrl(DkAllCommon::probeUrl())};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(ProbeTimeoutMs);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &DkOnlineWatcher::probeFinished);
}

void DkOnlineWatcher::probeFinished() {
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool answered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    m_views.removeAll(nullptr);
    if (!answered) {
        ++m_attempt;
        schedule();
        return;
    }
    const QList<QPointer<QObject>> views = m_views;
    m_views.clear();
    m_serviceBack.start();
    for (const QPointer<QObject>& view : views) {
        if (view)
            QMetaObject::invokeMethod(view, "onErrorPageClick", Qt::DirectConnection);
    }
    emit sendServiceBack();
}

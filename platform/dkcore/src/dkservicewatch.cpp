/*
 * Sends HEAD requests on a timer, one at a time, until a reply carries an HTTP status. Either an
 * active timer or an open reply counts as watching, and stop() ends both.
 */
#include "dkservicewatch.h"

#include "dktransferrules.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace DkCore {

DkServiceWatch::DkServiceWatch(QNetworkAccessManager* network, QUrl probeUrl, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_probeUrl(std::move(probeUrl)) {
    m_timer.setInterval(DkTransferRules::kServiceProbeMs);
    connect(&m_timer, &QTimer::timeout, this, &DkServiceWatch::probe);
}

DkServiceWatch::~DkServiceWatch() {
    stop();
}

void DkServiceWatch::start() {
    if (isWatching() || !m_probeUrl.isValid() || m_probeUrl.host().isEmpty())
        return;
    // The first probe goes out one interval after the start, not at once.
    m_timer.start();
}

void DkServiceWatch::stop() {
    m_timer.stop();
    if (m_reply) {
        // Disconnected before abort(), which emits finished and would run the handler for a probe
        // that was given up.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

void DkServiceWatch::probe() {
    if (m_reply) // the last probe is still out: a slow network is not a gone service
        return;
    QNetworkRequest request(m_probeUrl);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(5000);
    QNetworkReply* reply = m_network->head(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        m_reply = nullptr;
        // A 404 or 503 has a status and ends the watch; a refused connection or a timeout before
        // any answer has none.
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return; // nobody answered: ask again at the next tick
        // Stopped before the signal, so that a receiver can call start() again from its slot.
        stop();
        emit serviceBack();
    });
}

} // namespace DkCore

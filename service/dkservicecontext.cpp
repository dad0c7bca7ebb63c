#include "dkservicecontext.h"

#include <QRandomGenerator>
#include <QRegularExpression>

QString DkServiceContext::originOf(const DkHttpRequest& request) const {
    // Only a loopback Host header is echoed back into URLs; anything else gets the listen address.
    static const QRegularExpression loopback(
        QStringLiteral("^(127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}|localhost):\\d{1,5}$"));
    const QString scheme = tls ? QStringLiteral("https://") : QStringLiteral("http://");
    const QString host = QString::fromLatin1(request.header("host"));
    if (loopback.match(host).hasMatch())
        return scheme + host;
    return scheme + QStringLiteral("%1:%2").arg(listenHost).arg(port);
}

namespace {

using Order = std::deque<QPair<qint64, QString>>;

/**
 * Rebuilds a table's order without the places of entries that are gone (taken, or pushed out
 * by their peer's bound) once those are most of it, so that the order stays within twice the
 * live entries and its front is a live entry's.
 */
template <typename IsLive> void compact(Order& order, qsizetype live, IsLive isLive) {
    if (qsizetype(order.size()) <= 2 * live + 64)
        return;
    Order kept;
    for (auto& place : order) {
        if (isLive(place))
            kept.push_back(std::move(place));
    }
    order.swap(kept);
}

} // namespace

void DkServiceContext::pruneLocked(qint64 t) {
    // Expired entries go, and beyond the bound of the table the oldest live ones.
    const auto captchaLive = [&](const QPair<qint64, QString>& place) {
        const auto it = m_captchas.constFind(place.second);
        return it != m_captchas.constEnd() && it->second == place.first;
    };
    compact(m_captchaOrder, m_captchas.size(), captchaLive);
    while (!m_captchaOrder.empty() &&
           (m_captchaOrder.front().first < t || int(m_captchas.size()) > maxLiveCodes)) {
        if (captchaLive(m_captchaOrder.front()))
            m_captchas.remove(m_captchaOrder.front().second);
        m_captchaOrder.pop_front();
    }
    const auto qrLive = [&](const QPair<qint64, QString>& place) {
        const auto it = m_qrCodes.constFind(place.second);
        return it != m_qrCodes.constEnd() && it->expires == place.first;
    };
    compact(m_qrOrder, m_qrCodes.size(), qrLive);
    while (!m_qrOrder.empty() &&
           (m_qrOrder.front().first < t - qrCodeKeptExpired || int(m_qrCodes.size()) > maxLiveCodes)) {
        if (qrLive(m_qrOrder.front()))
            m_qrCodes.remove(m_qrOrder.front().second);
        m_qrOrder.pop_front();
    }
}

void DkServiceContext::prune(qint64 now) {
    for (DkRateLimiter* table : {&signIns, &peerSignIns, &peerCodeRate, &peerRegistrations})
        table->prune(now);
    std::lock_guard<std::mutex> guard(m_lock);
    pruneLocked(now);
    // A peer that asked for nothing for longer than any code lives holds nothing live any more.
    for (auto it = m_peerCodes.begin(); it != m_peerCodes.end();) {
        if (it->last < now - qrCodeKeptExpired) {
            m_peerIds -= int(it->captchas.size() + it->qrCodes.size() + it->ssids.size());
            it = m_peerCodes.erase(it);
        } else {
            ++it;
        }
    }
}

QString DkServiceContext::keepForPeer(const QString& peer, QList<QString> PeerCodes::*list, const QString& id,
                                      qint64 now) {
    if (peerLiveCodes <= 0 || peer.isEmpty())
        return QString();
    auto it = m_peerCodes.find(peer);
    if (it == m_peerCodes.end()) {
        if (m_peerCodes.size() >= maxLiveCodes || m_peerIds >= maxPeerIds)
            return QString(); // so many peers at once: the bounds of the whole tables hold
        it = m_peerCodes.insert(peer, PeerCodes());
    }
    it->last = now;
    QList<QString>& ids = (*it).*list;
    // Past the bound of all peers together, a peer that holds some keeps only as many.
    if (ids.isEmpty() && m_peerIds >= maxPeerIds)
        return QString();
    ids.append(id);
    ++m_peerIds;
    if (ids.size() <= peerLiveCodes && m_peerIds <= maxPeerIds)
        return QString();
    --m_peerIds;
    return ids.takeFirst();
}

QString DkServiceContext::newCaptcha(const QString& peer, QString& code) {
    code = QString::number(QRandomGenerator::system()->bounded(1000, 10000));
    const QString id = DkApi::randomToken(12);
    std::lock_guard<std::mutex> guard(m_lock);
    const qint64 t = DkApi::now();
    pruneLocked(t);
    m_captchas.insert(id, {code, t + captchaLifetime});
    m_captchaOrder.push_back({t + captchaLifetime, id});
    m_captchas.remove(keepForPeer(peer, &PeerCodes::captchas, id, t));
    return id;
}

bool DkServiceContext::takeCaptcha(const QString& id, const QString& code) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_captchas.find(id);
    if (it == m_captchas.end())
        return false;
    const bool ok = it->second >= DkApi::now() && it->first == code;
    m_captchas.erase(it); // one try per captcha
    return ok;
}

QString DkServiceContext::newQrCode(const QString& peer) {
    const QString id = DkApi::randomToken(12);
    std::lock_guard<std::mutex> guard(m_lock);
    const qint64 t = DkApi::now();
    pruneLocked(t);
    QrCode code;
    code.expires = t + qrCodeLifetime;
    m_qrCodes.insert(id, code);
    m_qrOrder.push_back({code.expires, id});
    m_qrCodes.remove(keepForPeer(peer, &PeerCodes::qrCodes, id, t));
    return id;
}

QString DkServiceContext::noteSsid(const QString& peer, const QString& hash) {
    std::lock_guard<std::mutex> guard(m_lock);
    return keepForPeer(peer, &PeerCodes::ssids, hash, DkApi::now());
}

bool DkServiceContext::withQrCode(const QString& id, const std::function<void(QrCode&)>& fn) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_qrCodes.find(id);
    if (it == m_qrCodes.end())
        return false;
    fn(*it);
    return true;
}

qint64 DkServiceContext::cachedSessionUser(const QString& idHash, qint64 t, quint64& generation) {
    std::lock_guard<std::mutex> guard(m_sessionLock);
    generation = m_sessionGeneration;
    const auto it = m_sessions.constFind(idHash);
    return it != m_sessions.constEnd() && it->second > t ? it->first : 0;
}

void DkServiceContext::cacheSession(const QString& idHash, qint64 user, qint64 expires, quint64 generation) {
    std::lock_guard<std::mutex> guard(m_sessionLock);
    if (generation != m_sessionGeneration)
        return; // a session changed meanwhile: what was read may be stale
    if (m_sessions.size() >= maxLiveCodes)
        m_sessions.clear(); // a cache only: the database still knows them
    m_sessions.insert(idHash, {user, expires});
}

void DkServiceContext::forgetSessions() {
    std::lock_guard<std::mutex> guard(m_sessionLock);
    m_sessions.clear();
    ++m_sessionGeneration;
}

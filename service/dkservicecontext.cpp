#include "dkservicecontext.h"

#include <QRandomGenerator>
#include <QRegularExpression>

QString DkServiceContext::originOf(const DkHttpRequest& request) const {
    // Only a loopback Host header is echoed back into URLs; anything else gets the listen address.
    static const QRegularExpression loopback(
        QStringLiteral("^(127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}|localhost):\\d{1,5}$"));
    const QString host = QString::fromLatin1(request.header("host"));
    if (loopback.match(host).hasMatch())
        return QStringLiteral("http://") + host;
    return QStringLiteral("http://%1:%2").arg(listenHost).arg(port);
}

bool DkServiceContext::countSignIn(const QString& key) {
    std::lock_guard<std::mutex> guard(m_lock);
    const qint64 t = DkApi::now();
    if (m_attempts.size() > 10000)
        m_attempts.removeIf(
            [t](const auto& it) { return it.value().empty() || it.value().back() <= t - 60; });
    auto& times = m_attempts[key];
    while (!times.empty() && times.front() <= t - 60)
        times.pop_front();
    times.push_back(t);
    return int(times.size()) <= signInLimit;
}

QString DkServiceContext::newCaptcha(QString& code) {
    code = QString::number(QRandomGenerator::system()->bounded(1000, 10000));
    const QString id = DkApi::randomToken(12);
    std::lock_guard<std::mutex> guard(m_lock);
    const qint64 t = DkApi::now();
    m_captchas.removeIf([t](const auto& it) { return it.value().second < t; });
    m_captchas.insert(id, {code, t + 300});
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

QString DkServiceContext::newQrCode() {
    const QString id = DkApi::randomToken(12);
    std::lock_guard<std::mutex> guard(m_lock);
    const qint64 t = DkApi::now();
    // Expired codes stay a while so that a page polling one still learns that it expired.
    m_qrCodes.removeIf([t](const auto& it) { return it.value().expires < t - 600; });
    QrCode code;
    code.expires = t + qrCodeLifetime;
    m_qrCodes.insert(id, code);
    return id;
}

bool DkServiceContext::withQrCode(const QString& id, const std::function<void(QrCode&)>& fn) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_qrCodes.find(id);
    if (it == m_qrCodes.end())
        return false;
    fn(*it);
    return true;
}

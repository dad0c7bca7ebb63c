#include "dkchecknetwork.h"

#include "dkscript.h"

#include <QTimer>

namespace DkCef {

DkCheckNetwork::DkCheckNetwork(QNetworkReply* reply, const QString& callback, int timeoutMs)
    : m_reply(reply, [](QNetworkReply* r) { r->deleteLater(); })
    , m_callback(callback) {
    connect(reply, &QNetworkReply::errorOccurred, this, &DkCheckNetwork::receError);
    connect(reply, &QNetworkReply::finished, this, &DkCheckNetwork::receFinish);
    QTimer::singleShot(timeoutMs, this, &DkCheckNetwork::receTimeout);
}

DkCheckNetwork::~DkCheckNetwork() = default;

void DkCheckNetwork::receError(QNetworkReply::NetworkError) {
    answer("false");
    release();
}

void DkCheckNetwork::receFinish() {
    answer(m_reply->error() == QNetworkReply::NoError ? "true" : "false");
    release();
}

void DkCheckNetwork::receTimeout() {
    if (m_released)
        return;
    // abort() emits errorOccurred and finished at once; the answer below comes first.
    disconnect(m_reply.get(), nullptr, this, nullptr);
    m_reply->abort();
    answer("false");
    release();
}

void DkCheckNetwork::answer(const char* result) {
    if (m_callback.isEmpty())
        return;
    const QString js = DkScript::plainCall(m_callback, QString::fromLatin1(result));
    m_callback.clear();
    if (!js.isEmpty())
        emit sendExecuteJavaScript(js);
}

void DkCheckNetwork::release() {
    if (m_released)
        return;
    m_released = true;
    deleteLater();
}

} // namespace DkCef

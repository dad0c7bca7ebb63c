#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <memory>

namespace DkCef {

/**
 * One reachability probe: answers the page function callback once, with "true" when
 * the request finished without error in time and "false" otherwise, by emitting
 * sendExecuteJavaScript("callback(true|false)"). The probe deletes itself (and its
 * reply) after its request ends, answered or not.
 */
class DkCheckNetwork final : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 5000;

    /** Takes ownership of reply; callback must be a callback name (else no answer). */
    DkCheckNetwork(QNetworkReply* reply, const QString& callback, int timeoutMs = DefaultTimeoutMs);
    ~DkCheckNetwork() override;

signals:
    void sendExecuteJavaScript(const QString& js);

public slots:
    void receError(QNetworkReply::NetworkError code);
    void receFinish();
    void receTimeout();

private:
    void answer(const char* result);
    void release();

    std::shared_ptr<QNetworkReply> m_reply;
    QString m_callback;
    bool m_released = false;
};

} // namespace DkCef

#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

namespace DkCore {

/**
 * Notices the service coming back while transfers wait for it. Once started it asks the
 * probe URL every DkTransferRules::kServiceProbeMs; the first HTTP answer of any status
 * (the service is there again) emits serviceBack() and stops the watch. Asking one small
 * file is far cheaper than a transfer's attempt, so this is what lets a transfer continue
 * within a moment of the service's return instead of after its back-off. Runs on the
 * thread of its network access manager.
 */
class DkServiceWatch final : public QObject {
    Q_OBJECT
public:
    DkServiceWatch(QNetworkAccessManager* network, QUrl probeUrl, QObject* parent = nullptr);
    ~DkServiceWatch() override;

    /** Starts watching; does nothing while it already watches or without a usable probe URL. */
    void start();
    void stop();
    bool isWatching() const { return m_timer.isActive() || m_reply; }

signals:
    void serviceBack();

private:
    void probe();

    QNetworkAccessManager* m_network = nullptr;
    QUrl m_probeUrl;
    QTimer m_timer;
    QPointer<QNetworkReply> m_reply;
};

} // namespace DkCore

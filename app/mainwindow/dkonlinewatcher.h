#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

/**
 * Brings tabs that show the error page back once the service answers again. While at
 * least one view is watched it asks the service's probe URL, first after 1 s, then with
 * a doubling pause up to 30 s; when the probe answers, every watched view's
 * onErrorPageClick() runs (it loads its page again) and watching ends. Nothing is asked
 * while no view is watched. GUI thread only.
 */
class DkOnlineWatcher final : public QObject {
    Q_OBJECT

public:
    static DkOnlineWatcher* instance();

    void watch(QObject* view);
    void unwatch(QObject* view);

signals:
    /** The probe answered; the watched views were told to load again. */
    void sendServiceBack();

private:
    DkOnlineWatcher();
    void schedule();
    void probe();
    void probeFinished();

    QList<QPointer<QObject>> m_views;
    QTimer m_timer;
    int m_attempt = 0;
    QElapsedTimer m_serviceBack; // since the probe last answered
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};

#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

/**
 * Desktop notifications of finished transfers, through the desktop's notification service
 * (org.freedesktop.Notifications on the session bus): when a download or upload is done or
 * has failed for good while no window of the client is active, one notification per transfer
 * with the file's name (shown as it stands, also by a service that reads markup) and an
 * action that opens its folder. None while a window is active, none for a canceled transfer
 * or a failure that will be retried, none when the preference "transferNotifications" is "0".
 * Without a notification service nothing is shown. GUI thread.
 */
class DkTransferNotifier final : public QObject {
    Q_OBJECT

public:
    /** The one of the process, hearing the transfer router's states. */
    static DkTransferNotifier* instance();

    explicit DkTransferNotifier(QObject* parent = nullptr);

    static constexpr const char* EnabledKey = "transferNotifications";

public slots:
    /** A transfer state text as DkCore reports it. */
    void receTransferState(const QString& json);

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onNotificationClosed(uint id, uint reason);

private:
    /** Asks the service how it reads a body, then sends the notification. */
    void notify(const QString& summary, const QString& body, const QString& folder);
    void send(const QString& summary, const QString& body, const QString& folder);

    // Transfers already told about.
    QSet<QString> m_told;
    // The folder each shown notification opens.
    QHash<uint, QString> m_folders;
};

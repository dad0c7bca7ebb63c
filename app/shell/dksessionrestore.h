#pragma once

#include <QList>
#include <QObject>
#include <QString>

/**
 * Session restore: the document tabs that were open when the client last ended, or
 * crashed, open again in their strip order, the one that was current current again.
 *
 * The list is written to the preference "sessionTabs" (compact JSON) every time the tabs
 * change, so a killed client loses nothing. Only plain document addresses of the service
 * are kept: a URL that carries a sign-in secret (ticket, ssid, session id, random code,
 * token) or that is not http(s) is never written. Signing out forgets the list; the
 * preference "restoreSession" set to "false" turns the feature off.
 */
class DkSessionRestore final : public QObject {
    Q_OBJECT

public:
    struct Tab {
        QString url;
        QString title;
        int kind = 0;
        bool operator==(const Tab& o) const { return url == o.url && title == o.title && kind == o.kind; }
    };
    struct Session {
        QList<Tab> tabs;
        int current = -1; // index into tabs; -1: the home tab was current
        bool operator==(const Session& o) const { return tabs == o.tabs && current == o.current; }
    };

    static DkSessionRestore& instance();

    /** Follows the main window's tabs from now on (DkMultiWindowsManager's tab changes). */
    void start();
    /** Stops following: the windows are about to go (shut-down, sign-out) and must not empty the list. */
    void suspend();
    /** Opens the stored tabs in the current main window (when enabled), then follows it. */
    void restore();
    /** Forgets the stored tabs (sign-out). */
    void clear();

    static bool isEnabled();
    /** The stored session; empty when there is none or it cannot be read. */
    static Session stored();

    // Pure rules, tested by table.
    /** True when url may be written: http(s) with a host and no sign-in secret in its query. */
    static bool isStorable(const QString& url);
    static QByteArray toJson(const Session& session);
    /** Reads what toJson wrote; entries that are not storable, and a bad current index, are dropped. */
    static Session fromJson(const QByteArray& json);

public slots:
    /** Writes the current main window's document tabs. */
    void save();

private:
    explicit DkSessionRestore(QObject* parent = nullptr);
    void write(const Session& session);

    bool m_following = false;
    bool m_connected = false;
    QByteArray m_lastWritten;
};

#pragma once

#include "dkstoredtab.h"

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
 * token) or that is not http(s) is never written. The list belongs to the user who had
 * the tabs open: it is opened again only for that user's next sign-in (a different user
 * never sees it), and only the user's own sign-out forgets it. Tabs that the strip has no
 * room for at a restore stay stored and wait in the tab menu. The preference
 * "restoreSession" set to "false" turns the feature off.
 */
class DkSessionRestore final : public QObject {
    Q_OBJECT

public:
    using Tab = DkStoredTab;
    struct Session {
        QString user;     // whose tabs they are; empty in a list written before users were kept
        QList<Tab> tabs;  // open in the strip, in its order
        int current = -1; // index into tabs; -1: the home tab was current
        QList<Tab> kept;  // restored without room in the strip: not open, still the user's
        bool operator==(const Session& o) const {
            return user == o.user && tabs == o.tabs && current == o.current && kept == o.kept;
        }
    };

    static DkSessionRestore& instance();

    /** Stops following: the windows are about to go (shut-down, an expired session) and
     *  must not empty the list. */
    void suspend();
    /**
     * Opens userId's stored tabs in the current main window (when enabled), as many as the
     * strip has room for, keeps the others waiting, then follows the window for userId. A
     * list without a user is taken as the one of the sign-in kept from the last run
     * (storedSignIn); another user's list is not opened, and this user's replaces it.
     */
    void restore(const QString& userId, bool storedSignIn);
    /** Forgets the stored tabs (the user's own sign-out). */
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

    void follow(const QString& userId);

    bool m_following = false;
    bool m_connected = false;
    QString m_user;
    QByteArray m_lastWritten;
};

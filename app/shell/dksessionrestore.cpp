#include "dksessionrestore.h"

#include "dklog.h"
#include "dkmultiwindowsmanager.h"
#include "dkpreferences.h"
#include "dktabkind.h"
#include "idktabwindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr char kTabsKey[] = "sessionTabs";
constexpr char kEnabledKey[] = "restoreSession";
constexpr int kDocumentMode = 2;
// More than a strip can hold; a longer stored list is not ours.
constexpr int kMaxTabs = 64;

bool isSecretName(const QString& name) {
    static const QStringList secrets{QStringLiteral("ticket"),       QStringLiteral("ssid"),
                                     QStringLiteral("sid"),          QStringLiteral("zeb_sid"),
                                     QStringLiteral("sessionid"),    QStringLiteral("session"),
                                     QStringLiteral("randcode"),     QStringLiteral("token"),
                                     QStringLiteral("access_token"), QStringLiteral("code")};
    return secrets.contains(name.toLower());
}

} // namespace

DkSessionRestore& DkSessionRestore::instance() {
    static DkSessionRestore* restore = new DkSessionRestore; // lives as long as the process
    return *restore;
}

DkSessionRestore::DkSessionRestore(QObject* parent)
    : QObject(parent) {}

bool DkSessionRestore::isEnabled() {
    return DkAllCommon::getPreference(kEnabledKey, "true") != "false";
}

bool DkSessionRestore::isStorable(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return false;
    if (url.path().contains(QLatin1String("autologin")))
        return false;
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (isSecretName(item.first))
            return false;
    }
    return !isSecretName(url.fragment()) && !url.fragment().contains(QLatin1Char('='));
}

QByteArray DkSessionRestore::toJson(const Session& session) {
    QJsonArray tabs;
    for (const Tab& tab : session.tabs)
        tabs.append(QJsonObject{{QStringLiteral("url"), tab.url},
                                {QStringLiteral("title"), tab.title},
                                {QStringLiteral("kind"), tab.kind}});
    return QJsonDocument(
               QJsonObject{{QStringLiteral("tabs"), tabs}, {QStringLiteral("current"), session.current}})
        .toJson(QJsonDocument::Compact);
}

DkSessionRestore::Session DkSessionRestore::fromJson(const QByteArray& json) {
    Session session;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonArray tabs = root.value(QLatin1String("tabs")).toArray();
    const int storedCurrent = root.value(QLatin1String("current")).toInt(-1);
    for (int i = 0; i < tabs.size() && session.tabs.size() < kMaxTabs; ++i) {
        const QJsonObject o = tabs.at(i).toObject();
        Tab tab{o.value(QLatin1String("url")).toString(), o.value(QLatin1String("title")).toString(),
                o.value(QLatin1String("kind")).toInt(TabHome)};
        if (!isStorable(tab.url) || tab.kind < TabHome || tab.kind > TabUnknown)
            continue;
        if (i == storedCurrent)
            session.current = int(session.tabs.size());
        session.tabs.append(tab);
    }
    return session;
}

DkSessionRestore::Session DkSessionRestore::stored() {
    return fromJson(DkAllCommon::getPreference(kTabsKey, ""));
}

void DkSessionRestore::start() {
    if (!m_connected) {
        connect(DkMultiWindowsManager::instance(), &DkMultiWindowsManager::sendTabsChanged, this,
                &DkSessionRestore::save);
        m_connected = true;
    }
    m_following = true;
}

void DkSessionRestore::suspend() {
    m_following = false;
}

void DkSessionRestore::clear() {
    m_following = false;
    write(Session());
}

void DkSessionRestore::save() {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    // No window: it is going or gone, and its tabs are not closed by the user.
    if (!m_following || !manager->multiWindows())
        return;
    Session session;
    if (!isEnabled()) {
        write(session); // nothing is kept while it is off
        return;
    }

    IDkTabWindow* current = manager->currentTab();
    for (IDkTabWindow* tab : manager->tabsInStripOrder()) {
        if (!tab || tab->mode() != kDocumentMode)
            continue;
        const QString url = tab->url();
        if (!isStorable(url))
            continue;
        // The address names the kind ("icontype"); a file-name title is the fallback.
        DkTabKind kind = tabKindOf(QString(), url);
        if (!isDocumentKind(kind))
            kind = tabKindOf(tab->title(), QString());
        if (tab == current)
            session.current = int(session.tabs.size());
        session.tabs.append({url, tab->title(), int(kind)});
    }
    write(session);
}

void DkSessionRestore::write(const Session& session) {
    const QByteArray json = toJson(session);
    if (json == m_lastWritten)
        return;
    m_lastWritten = json;
    DkAllCommon::setPreference(kTabsKey, json.constData());
}

void DkSessionRestore::restore() {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    const Session session = isEnabled() ? stored() : Session();
    m_following = false; // opening them one by one must not shorten the stored list
    IDkTabWindow* current = nullptr;
    int opened = 0;
    for (int i = 0; i < session.tabs.size(); ++i) {
        const Tab& tab = session.tabs.at(i);
        IDkTabWindow* window = createDocumentTab(tab.url, kDocumentMode, tab.title, DkTabKind(tab.kind));
        if (!window || !manager->addTab(window))
            continue; // refused tabs are deleted by the manager
        window->loadPage();
        ++opened;
        if (i == session.current)
            current = window;
    }
    if (current)
        manager->activateTab(current);
    if (opened > 0)
        DkAllCommon::writeLog(
            QStringLiteral("session restore: %1 of %2 tabs opened").arg(opened).arg(session.tabs.size()));
    start();
    save();
}

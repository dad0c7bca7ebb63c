#include "dksessionrestore.h"

#include "dkhttpurl.h"
#include "dklog.h"
#include "dkmultiwindowsmanager.h"
#include "dkpreferences.h"
#include "dktabkind.h"
#include "dkwebviewrules.h"
#include "idktabwindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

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
    if (!DkAllCommon::isHttpUrl(url) || !url.userInfo().isEmpty())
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

namespace {

QJsonArray tabsToJson(const QList<DkSessionRestore::Tab>& tabs) {
    QJsonArray array;
    for (const DkSessionRestore::Tab& tab : tabs)
        array.append(QJsonObject{{QStringLiteral("url"), tab.url},
                                 {QStringLiteral("title"), tab.title},
                                 {QStringLiteral("kind"), tab.kind}});
    return array;
}

bool isValidTab(const DkSessionRestore::Tab& tab) {
    return DkSessionRestore::isStorable(tab.url) && tab.kind >= TabHome && tab.kind <= TabUnknown;
}

// A tab saved before its page had a title shows "正在加载"; kept as its title, it would never
// take the page's own once restored.
QString storableTitle(const QString& title) {
    return title == DkWebviewRules::loadingTitle() ? QString() : title;
}

DkSessionRestore::Tab tabFromJson(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    return {o.value(QLatin1String("url")).toString(),
            storableTitle(o.value(QLatin1String("title")).toString()),
            o.value(QLatin1String("kind")).toInt(TabHome)};
}

bool containsUrl(const QList<DkSessionRestore::Tab>& tabs, const QString& url) {
    return std::any_of(tabs.cbegin(), tabs.cend(),
                       [&url](const DkSessionRestore::Tab& t) { return t.url == url; });
}

} // namespace

QByteArray DkSessionRestore::toJson(const Session& session) {
    QJsonObject root{{QStringLiteral("tabs"), tabsToJson(session.tabs)},
                     {QStringLiteral("current"), session.current}};
    if (!session.user.isEmpty())
        root.insert(QStringLiteral("user"), session.user);
    if (!session.kept.isEmpty())
        root.insert(QStringLiteral("kept"), tabsToJson(session.kept));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

DkSessionRestore::Session DkSessionRestore::fromJson(const QByteArray& json) {
    Session session;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    session.user = root.value(QLatin1String("user")).toString();
    const QJsonArray tabs = root.value(QLatin1String("tabs")).toArray();
    const int storedCurrent = root.value(QLatin1String("current")).toInt(-1);
    for (int i = 0; i < tabs.size() && session.tabs.size() < kMaxTabs; ++i) {
        const Tab tab = tabFromJson(tabs.at(i));
        if (!isValidTab(tab))
            continue;
        if (i == storedCurrent)
            session.current = int(session.tabs.size());
        session.tabs.append(tab);
    }
    const QJsonArray kept = root.value(QLatin1String("kept")).toArray();
    for (int i = 0; i < kept.size() && session.tabs.size() + session.kept.size() < kMaxTabs; ++i) {
        const Tab tab = tabFromJson(kept.at(i));
        if (isValidTab(tab) && !containsUrl(session.tabs, tab.url) && !containsUrl(session.kept, tab.url))
            session.kept.append(tab);
    }
    return session;
}

DkSessionRestore::Session DkSessionRestore::stored() {
    return fromJson(DkAllCommon::getPreference(kTabsKey, ""));
}

void DkSessionRestore::follow(const QString& userId) {
    if (!m_connected) {
        connect(DkMultiWindowsManager::instance(), &DkMultiWindowsManager::sendTabsChanged, this,
                &DkSessionRestore::save);
        m_connected = true;
    }
    m_user = userId;
    m_following = true;
}

void DkSessionRestore::suspend() {
    m_following = false;
}

void DkSessionRestore::clear() {
    m_following = false;
    DkMultiWindowsManager::instance()->setWaitingTabs({});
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
    session.user = m_user;
    IDkTabWindow* current = manager->currentTab();
    for (IDkTabWindow* tab : manager->tabsInStripOrder()) {
        if (!tab || tab->mode() != kDocumentMode)
            continue;
        const QString url = tab->url();
        if (!isStorable(url) || containsUrl(session.tabs, url))
            continue;
        if (tab == current)
            session.current = int(session.tabs.size());
        session.tabs.append({url, storableTitle(tab->title()), int(tab->kind())});
    }
    for (const Tab& tab : manager->waitingTabs()) {
        if (isValidTab(tab) && !containsUrl(session.tabs, tab.url) && !containsUrl(session.kept, tab.url))
            session.kept.append(tab);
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

void DkSessionRestore::restore(const QString& userId, bool storedSignIn) {
    DkMultiWindowsManager* manager = DkMultiWindowsManager::instance();
    Session session = isEnabled() ? stored() : Session();
    const bool ours = session.user.isEmpty() ? storedSignIn : session.user == userId;
    if (!ours) {
        if (!session.tabs.isEmpty() || !session.kept.isEmpty())
            DkAllCommon::writeLog(QStringLiteral("session restore: the stored tabs are another user's"));
        session = Session();
    }
    m_following = false; // opening them one by one must not shorten the stored list
    IDkTabWindow* current = nullptr;
    QList<Tab> waiting;
    const QList<Tab> all = session.tabs + session.kept;
    for (int i = 0; i < all.size(); ++i) {
        const Tab& tab = all.at(i);
        if (manager->findTabByUrl(tab.url))
            continue;
        // Without room it waits, without the too-many-tabs tip; the stored current tab is
        // activated once all are open.
        DkNewTab opening{tab.url, kDocumentMode, tab.title, DkTabKind(tab.kind)};
        opening.tipWhenNoRoom = false;
        opening.activate = false;
        IDkTabWindow* window = manager->openNewTab(opening);
        if (!window) {
            waiting.append(tab);
            continue;
        }
        if (i == session.current)
            current = window;
    }
    if (current)
        manager->activateTab(current);
    manager->setWaitingTabs(waiting);
    if (!all.isEmpty())
        DkAllCommon::writeLog(QStringLiteral("session restore: %1 of %2 tabs opened, %3 waiting")
                                  .arg(all.size() - waiting.size())
                                  .arg(all.size())
                                  .arg(waiting.size()));
    follow(userId);
    save();
}

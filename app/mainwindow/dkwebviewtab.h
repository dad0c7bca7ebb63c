#pragma once

#include "dktabkind.h"
#include "idktabwindow.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

class DkLumoWebview;
class DkPageTools;
class QVBoxLayout;

namespace DkCef {
class ICefZEBCloud;
}

namespace DkCore {
class DkQNetCache;
}

/**
 * One tab of the main window: the home tab (mode 0), a page tab (1) or a document tab (2),
 * holding one DkLumoWebview. It keeps the tab's title, icon and loading state for the
 * strip (updateTab after every change), reacts to the browser's title, icon, close and key
 * events, and turns link navigations in a tab that is not current into a switch to it.
 *
 * A document tab left in the background for the "tabFreezeSeconds" preference (300 s
 * unless set; 0 never) is frozen, or discarded when memory is short; a frozen tab is
 * discarded later if memory runs short. Coming to the front wakes it as it was (a
 * discarded page loads its address again). The home tab and the current tab never freeze.
 */
class DkWebviewTab final : public QWidget, public IDkTabWindow {
    Q_OBJECT
    Q_INTERFACES(IDkTabWindow)

public:
    DkWebviewTab(QWidget* parent, const QString& url, int mode, const QString& title, DkTabKind kind,
                 DkCef::ICefZEBCloud* cloud);
    ~DkWebviewTab() override;

    // IDkTabWindow
    QString title() override;
    QString iconPath() override;
    bool isLoading() override;
    int mode() override;
    QString url() override;
    void reload() override;
    void loadPage() override;
    void notifyMoveOrResizeStarted() override;
    DkTabKind kind() override;

    DkLumoWebview* webview() const { return m_webview; }
    DkPageTools* pageTools() const { return m_pageTools; }

    /** Applies the memory rules now, as the background timer does; the state the browser is in afterwards. */
    int saveMemory();
    /** ICefZEBCloud::LifecycleState of the tab's browser. */
    int lifecycleState() const;
    /** Folder that holds proc/meminfo for the memory rule ("/" unless a test points it elsewhere). */
    static void setSystemRoot(const QString& root);

signals:
    /** The page's first load has ended, loaded or failed; once. */
    void sendFirstLoadDone();

public slots:
    Q_INVOKABLE void _callShowTab();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void receBeforeBrowseByClientRedirect(bool& intercept);
    void receBeforeBrowse();
    void receBrowserLoadEnd();
    void receBrowserLoadError(int errorCode, const QString& msg);
    void receBrowserTitleChange(const QString& title);
    void receBrowserIconUrlChange(const QString& url);
    void receCloseBrowser();
    void receVKClick(int vkType);
    void receLumoLogout();
    void receNeedCheckUserState();

private:
    void updateTab();
    bool isCurrentTab();
    void loadDone();

    DkLumoWebview* m_webview = nullptr;
    DkPageTools* m_pageTools = nullptr;
    QVBoxLayout* m_tabLayout = nullptr;
    QString m_title;
    QString m_url;
    QString m_iconPath;
    QString m_pageTitle;
    DkTabKind m_kind = TabHome;
    int m_mode = 0;
    bool m_loading = true;
    bool m_firstLoadDone = false;
    std::unique_ptr<DkCore::DkQNetCache> m_netCache;
    QTimer m_memoryTimer;
    QElapsedTimer m_background;
};

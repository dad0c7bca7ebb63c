#pragma once

#include "dktabkind.h"

#include <QObject>

class DkFindBar;
class DkLumoWebview;
class QVBoxLayout;
class QWidget;

/**
 * The tools of a main-window tab's page and their shortcuts: find in page (Ctrl+F). The
 * shortcuts are the window's while the tab is the one shown, so they work wherever the
 * keyboard is in the main window; the login window has no tabs and so none of them.
 */
class DkPageTools final : public QObject {
    Q_OBJECT

public:
    /** Puts the find bar at the top of tab's layout, above webview. */
    DkPageTools(QWidget* tab, QVBoxLayout* layout, DkLumoWebview* webview, DkTabKind kind);

    DkFindBar* findBar() const { return m_findBar; }

private:
    QWidget* m_tab = nullptr;
    DkLumoWebview* m_webview = nullptr;
    DkTabKind m_kind = TabHome;
    DkFindBar* m_findBar = nullptr;
};

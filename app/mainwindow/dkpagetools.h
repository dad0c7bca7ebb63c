#pragma once

#include "dktabkind.h"

#include <QObject>

class DkFindBar;
class DkLumoWebview;
class DkZoomIndicator;
class QVBoxLayout;
class QWidget;

/**
 * The tools of a main-window tab's page and their shortcuts: find in page (Ctrl+F) and zoom
 * (Ctrl+Plus, Ctrl+Minus, Ctrl+0, Ctrl+wheel), the level kept per document kind and put back
 * after every load (a discarded tab that comes back loads again). The shortcuts are the
 * window's while the tab is the one shown, so they work wherever the keyboard is in the main
 * window; the login window has no tabs and so none of them.
 */
class DkPageTools final : public QObject {
    Q_OBJECT

public:
    /** Puts the find bar at the top of tab's layout, above webview. */
    DkPageTools(QWidget* tab, QVBoxLayout* layout, DkLumoWebview* webview, DkTabKind kind);

    DkFindBar* findBar() const { return m_findBar; }
    DkZoomIndicator* zoomIndicator() const { return m_zoomIndicator; }

    int zoomPercent() const { return m_zoomPercent; }
    void zoomIn();
    void zoomOut();
    void resetZoom();

public slots:
    void receBrowserLoadEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addShortcut(const QKeySequence& keys, void (DkPageTools::*action)());
    void setZoom(int percent);

    QWidget* m_tab = nullptr;
    DkLumoWebview* m_webview = nullptr;
    DkTabKind m_kind = TabHome;
    DkFindBar* m_findBar = nullptr;
    DkZoomIndicator* m_zoomIndicator = nullptr;
    int m_zoomPercent = 100;
    // Wheel turns not yet a whole notch (touchpads send small steps).
    int m_wheelDelta = 0;
};

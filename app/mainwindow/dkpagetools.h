#pragma once

#include "dktabkind.h"

#include <QObject>
#include <QString>

class DkFindBar;
class IDkTabWindow;
class DkLumoWebview;
class DkZoomIndicator;
class QVBoxLayout;
class QWidget;

/**
 * The tools of a main-window tab's page and their shortcuts: find in page (Ctrl+F) and zoom
 * (Ctrl+Plus, Ctrl+Minus, Ctrl+0, Ctrl+wheel), the level kept per document kind and put back
 * after every load (a discarded tab that comes back loads again); in document tabs printing
 * (Ctrl+P, the system's print dialog) and saving as PDF. The shortcuts are the
 * window's while the tab is the one shown, so they work wherever the keyboard is in the main
 * window; the login window has no tabs and so none of them.
 */
class DkPageTools final : public QObject {
    Q_OBJECT

public:
    /** Puts the find bar at the top of tab's layout, above webview; window is the tab itself. */
    DkPageTools(QWidget* tab, IDkTabWindow* window, QVBoxLayout* layout, DkLumoWebview* webview);

    DkFindBar* findBar() const { return m_findBar; }
    DkZoomIndicator* zoomIndicator() const { return m_zoomIndicator; }

    int zoomPercent() const { return m_zoomPercent; }
    void zoomIn();
    void zoomOut();
    void resetZoom();

    /** Document tabs only: the others are not printed. */
    bool canPrint() const;
    /** Prints the page after the system's print dialog. */
    void print();
    /** Asks where (the Downloads folder and the tab's title proposed) and writes the page there as PDF. */
    void saveAsPdf();
    /** Writes the page as PDF to path; the outcome comes as sendPdfSaved. */
    void savePdfTo(const QString& path);

    /** Asks where (the Downloads folder and the image's own name proposed) and saves the image at url there.
     */
    void saveImage(const QString& url);

signals:
    void sendPdfSaved(const QString& path, bool ok);
    void sendImageSaved(const QString& path, bool ok);

public slots:
    void receBrowserLoadEnd();
    void recePdfPrintFinished(const QString& path, bool ok);
    void receContextMenuPrint() { print(); }
    void receContextMenuSavePdf() { saveAsPdf(); }
    void receContextMenuSaveImage(const QString& url) { saveImage(url); }
    void receDownloadToFinished(const QString& path, bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addShortcut(const QKeySequence& keys, void (DkPageTools::*action)());
    void setZoom(int percent);
    void warn(const QString& title, const QString& text);

    QWidget* m_tab = nullptr;
    IDkTabWindow* m_window = nullptr;
    DkLumoWebview* m_webview = nullptr;
    DkTabKind m_kind = TabHome;
    DkFindBar* m_findBar = nullptr;
    DkZoomIndicator* m_zoomIndicator = nullptr;
    int m_zoomPercent = 100;
    // Wheel turns not yet a whole notch (touchpads send small steps).
    int m_wheelDelta = 0;
};

#pragma once

#include "dkcefexport.h"

#include <QSize>
#include <QString>
#include <qwindowdefs.h>

class QObject;

namespace DkCef {

/**
 * One embedded browser shown inside one host window. Signals of the browser reach the
 * receiver's slots of the same name with "rece" for "send", connected by name; a
 * receiver that lacks a slot simply gets no connection.
 */
class DKCEF_EXPORT ICefZEBCloud {
public:
    ICefZEBCloud() = default;
    ICefZEBCloud(const ICefZEBCloud&) = default;
    ICefZEBCloud& operator=(const ICefZEBCloud&) = default;
    virtual ~ICefZEBCloud() = default;

    virtual void connectReceiver(QObject* receiver) = 0;
    virtual void connectLoginReceiver(QObject* receiver) = 0;
    virtual void setWindowInfo(const QSize& size, WId parent) = 0;
    virtual void notifyMoveOrResizeStarted() = 0;
    virtual void resize(int width, int height) = 0;
    virtual bool loadUrl(const QString& url) = 0;
    virtual void callbackToJSRaw(const QString& callback, const QString& result, bool bBase64) = 0;
    virtual QString url() = 0;
    virtual void setFocus() = 0;

    /**
     * Saving memory in a browser the user does not see. wasHidden(true) tells the browser
     * that its host stopped showing it (a tab behind another); setLifecycleState moves a
     * hidden browser to Frozen (kept, but runs nothing) or Discarded (its page dropped; it
     * loads again, at the address it showed, when made Active or shown). Active wakes it.
     * setLifecycleState is refused (false) for a browser that is shown or not created yet.
     * An instance without this support keeps its browser active: the defaults do nothing.
     */
    enum LifecycleState { LifecycleActive = 0, LifecycleFrozen = 1, LifecycleDiscarded = 2 };
    virtual void wasHidden(bool hidden) { (void)hidden; }
    virtual bool setLifecycleState(int state) { return state == LifecycleActive; }
    virtual int lifecycleState() { return LifecycleActive; }

    /**
     * Tools of a page the user reads: find in page, zoom, printing. Each search ends in the
     * receiver's receFindResult(int count, int activeMatch) (activeMatch 1-based, 0 for none);
     * printToPdf ends in recePdfPrintFinished(QString path, bool ok). An instance without
     * them does nothing (zoom stays 100 %).
     */
    virtual void find(const QString& text, bool forward, bool findNext) {
        (void)text, (void)forward, (void)findNext;
    }
    virtual void stopFinding() {}
    virtual void setZoomPercent(int percent) { (void)percent; }
    virtual int zoomPercent() { return 100; }
    virtual void print() {}
    /**
     * The browser's context menu: none (as in the login window), a page's (copy, links,
     * images) or a document's (with print and save as PDF, which reach the receiver's
     * receContextMenuPrint() and receContextMenuSavePdf()); saving an image reaches
     * receContextMenuSaveImage(QString url).
     */
    enum ContextMenu { ContextMenuNone = 0, ContextMenuPage = 1, ContextMenuDocument = 2 };
    virtual void setContextMenu(int menu) { (void)menu; }
    /** Saves what url gives (an image of the page) at path; ends in receDownloadToFinished(QString path, bool
     * ok). */
    virtual void downloadTo(const QString& url, const QString& path) { (void)url, (void)path; }
    virtual void printToPdf(const QString& path) { (void)path; }
    /** The deepest state the engine advises now (form input and unload handlers keep a page
     *  from being discarded); setLifecycleState never goes deeper than this on its own. */
    virtual int recommendedLifecycleState() { return LifecycleActive; }

    /** Leaves the page's full screen (its notice of the change follows). */
    virtual void exitFullScreen() {}
};

} // namespace DkCef

#pragma once

#include "icef.h"
#include "icefzebcloud.h"

#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

/**
 * A browser host that shows nothing: each instance records what the view asks of it.
 * The test build's DkCefLoader::instance() hands out this ICef.
 */
class DkFakeCloud final : public DkCef::ICefZEBCloud {
public:
    QObject* loginReceiver = nullptr;
    QObject* receiver = nullptr;
    QSize windowSize;
    WId parent = 0;
    QStringList loaded;
    /** While set, loads are refused, as by an instance whose browser is still being made. */
    bool refuseLoads = false;
    int moveNotices = 0;
    QSize size;
    int zoomPercent = 100;

    void connectReceiver(QObject* r) override { receiver = r; }
    void connectLoginReceiver(QObject* r) override { loginReceiver = r; }
    void setWindowInfo(const QSize& s, WId p) override {
        windowSize = s;
        parent = p;
    }
    void notifyMoveOrResizeStarted() override { ++moveNotices; }
    void resize(int width, int height) override { size = QSize(width, height); }
    bool loadUrl(const QString& url) override {
        if (refuseLoads)
            return false;
        loaded << url;
        return true;
    }
    void callbackToJSRaw(const QString&, const QString&, bool) override {}
    QString url() override { return loaded.isEmpty() ? QString() : loaded.last(); }
    void setFocus() override {}
    void setZoomPercent(int percent) override { zoomPercent = percent; }
};

class DkFakeCef final : public DkCef::ICef {
public:
    static DkFakeCef& instance();

    /** Every instance made so far, in order; they stay alive as long as a view holds them. */
    QList<std::weak_ptr<DkFakeCloud>> clouds;

    int init() override { return -1; }
    void shutdown() override {}
    std::shared_ptr<DkCef::ICefZEBCloud> createBrowser() override {
        auto cloud = std::make_shared<DkFakeCloud>();
        clouds << cloud;
        return cloud;
    }
    void setSessionCookie(const QString&) override {}

    /**
     * What the browser runtime makes at the first load: a native child window of the widget
     * that parent names, filling it, not shown yet (the caller adds its page and shows it).
     * Null when no widget has that handle.
     */
    static QWidget* makeBrowserWindow(WId parent) {
        QWidget* host = QWidget::find(parent);
        if (!host)
            return nullptr;
        auto* browser = new QWidget(host);
        browser->setGeometry(host->rect());
        browser->winId();
        return browser;
    }

    /** The live instance whose login receiver is receiver. */
    std::shared_ptr<DkFakeCloud> cloudOf(const QObject* receiver) const {
        for (const std::weak_ptr<DkFakeCloud>& weak : clouds) {
            std::shared_ptr<DkFakeCloud> cloud = weak.lock();
            if (cloud && cloud->loginReceiver == receiver)
                return cloud;
        }
        return nullptr;
    }
};

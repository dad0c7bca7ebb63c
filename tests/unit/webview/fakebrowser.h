#pragma once

#include "icef.h"
#include "icefzebcloud.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>

/** A browser instance without an engine: records what the view asks of it. */
class FakeCloud final : public DkCef::ICefZEBCloud {
public:
    FakeCloud() { all().append(this); }
    ~FakeCloud() override {
        all().removeAll(this);
        ++destroyed();
        // Where its browser window was when the instance went: 0 while it was never given a
        // window (a real pop-up's browser would then stay alive under the hidden parent).
        parentsAtDestruction().append(windowParent);
    }

    void connectReceiver(QObject* receiver) override { receivers.append(receiver); }
    void connectLoginReceiver(QObject*) override {}
    void setWindowInfo(const QSize& size, WId parent) override {
        windowSize = size;
        windowParent = parent;
    }
    void notifyMoveOrResizeStarted() override { ++moveNotices; }
    void resize(int width, int height) override { resizes.append(QSize(width, height)); }
    bool loadUrl(const QString& url) override {
        loads.append(url);
        return windowParent != 0;
    }
    void callbackToJSRaw(const QString& callback, const QString& result, bool) override {
        callbacks.append(callback + QLatin1Char('(') + result + QLatin1Char(')'));
    }
    QString url() override { return currentUrl; }
    void setFocus() override { ++focusCalls; }
    void wasHidden(bool value) override { hidden = value; }
    bool setLifecycleState(int value) override {
        if (value != LifecycleActive && !hidden)
            return false;
        state = value;
        return true;
    }
    int lifecycleState() override { return state; }
    int recommendedLifecycleState() override { return recommended; }
    void exitFullScreen() override { ++fullScreenExits; }

    QList<QPointer<QObject>> receivers;
    QSize windowSize;
    WId windowParent = 0;
    QStringList loads;
    QList<QSize> resizes;
    QStringList callbacks;
    QString currentUrl;
    int moveNotices = 0;
    int focusCalls = 0;
    bool hidden = false;
    int state = LifecycleActive;
    int recommended = LifecycleDiscarded; // what the engine advises for a hidden page
    int fullScreenExits = 0;

    /** Every instance alive, oldest first, and how many have gone. */
    static QList<FakeCloud*>& all() {
        static QList<FakeCloud*> list;
        return list;
    }
    static int& destroyed() {
        static int count = 0;
        return count;
    }
    static QList<WId>& parentsAtDestruction() {
        static QList<WId> parents;
        return parents;
    }
};

/** The runtime the fake loader hands out: each createBrowser gives a new FakeCloud. */
class FakeCef final : public DkCef::ICef {
public:
    int init() override { return -1; }
    void shutdown() override {}
    std::shared_ptr<DkCef::ICefZEBCloud> createBrowser() override { return std::make_shared<FakeCloud>(); }
    void setSessionCookie(const QString&) override {}
};

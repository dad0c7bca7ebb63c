#pragma once

#include "idkcoreloginstatelistener.h"
#include "idkcoreuserinfolistener.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QObject>
#include <QSignalSpy>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

/** Turns DkCore's listener calls into signals a QSignalSpy can wait for; notes off-GUI-thread calls. */
class DkListenerProbe final : public QObject,
                              public DkCore::IDkCoreLoginStateListener,
                              public DkCore::IDkCoreUserInfoListener {
    Q_OBJECT
public:
    void onLoginStateChanged(const DkCore::DkLoginStateEvent& event) override {
        noteThread();
        emit loginEvent(event.type, event.message);
    }
    void onUserInfoRefreshed(const DkCore::DkUserInfoResult& result) override {
        noteThread();
        emit userInfo(result.ok, result.errCode);
    }

    bool calledOffGuiThread = false;

signals:
    void loginEvent(int type, const QString& message);
    void userInfo(bool ok, const QString& errCode);

private:
    void noteThread() {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            calledOffGuiThread = true;
    }
};

/** Runs a blocking DkCore call on Qt's global pool, as the login flow does, and waits for it. */
template <typename F> auto dkRunOnPool(F&& f) -> decltype(f()) {
    QFutureWatcher<decltype(f())> watcher;
    QSignalSpy done(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(QtConcurrent::run(std::forward<F>(f)));
    if (!watcher.isFinished())
        done.wait(60000);
    return watcher.result();
}

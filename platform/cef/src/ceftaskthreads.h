#pragma once

#include "cef_task.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class QThread;

/**
 * The runtime's named threads. TID_UI and TID_RENDERER are the QApplication's thread;
 * every other id gets its own QThread, started on the first task posted to it and
 * stopped by stopAll().
 */
class CefTaskThreads final {
public:
    static CefTaskThreads& instance();

    bool currentlyOn(CefThreadId threadId);
    bool post(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delayMs);
    /** Posts fn to threadId as a task. */
    bool postFunction(CefThreadId threadId, std::function<void()> fn, int64 delayMs = 0);
    void stopAll();

    /** True on the UI thread. */
    static bool onUi() { return instance().currentlyOn(TID_UI); }
    /** Runs fn now on the UI thread, or posts it there from any other thread. */
    static void runOnUi(std::function<void()> fn);

private:
    QObject* contextFor(CefThreadId threadId);

    std::mutex m_mutex;
    std::map<int, std::pair<QThread*, QObject*>> m_threads;
    bool m_stopped = false;
};

#pragma once

#include "cef_task.h"

#include <QObject>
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
    void stopAll();

private:
    QObject* contextFor(CefThreadId threadId);

    std::mutex m_mutex;
    std::map<int, std::pair<QThread*, QObject*>> m_threads;
    bool m_stopped = false;
};

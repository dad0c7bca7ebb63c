/*
 * Turns CEF thread ids into places where a task can run. post() asks contextFor() for a QObject
 * living on the target thread and queues the task into that thread's Qt event loop; postFunction()
 * and runOnUi() lead plain functions down the same path. The thread map and the stopped flag are
 * guarded by m_mutex, since callers may be on different threads. After stopAll(), posts to worker
 * ids fail, while the UI ids need only the application object.
 */
#include "ceftaskthreads.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

bool isUiThreadId(CefThreadId threadId) {
    return threadId == TID_UI || threadId == TID_RENDERER;
}

class FunctionTask final : public CefTask {
public:
    explicit FunctionTask(std::function<void()> fn)
        : m_fn(std::move(fn)) {}
    void Execute() override { m_fn(); }

private:
    std::function<void()> m_fn;
    IMPLEMENT_REFCOUNTING(FunctionTask);
};

const char* threadName(CefThreadId threadId) {
    switch (threadId) {
    case TID_DB:
        return "cef-db";
    case TID_FILE:
        return "cef-file";
    case TID_FILE_USER_BLOCKING:
        return "cef-file-user";
    case TID_PROCESS_LAUNCHER:
        return "cef-launcher";
    case TID_CACHE:
        return "cef-cache";
    case TID_IO:
        return "cef-io";
    default:
        return "cef";
    }
}

} // namespace

CefTaskThreads& CefTaskThreads::instance() {
    static CefTaskThreads threads;
    return threads;
}

bool CefTaskThreads::currentlyOn(CefThreadId threadId) {
    QCoreApplication* app = QCoreApplication::instance();
    if (isUiThreadId(threadId))
        return app && QThread::currentThread() == app->thread();
    // An id that has no thread yet answers false; asking does not start one.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_threads.find(threadId);
    return it != m_threads.end() && QThread::currentThread() == it->second.first;
}

QObject* CefTaskThreads::contextFor(CefThreadId threadId) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (isUiThreadId(threadId))
        return app;
    // Without this range check a stray number would get a thread of its own, because threadName()
    // has a name for any value.
    if (threadId < TID_UI || threadId > TID_RENDERER)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked under the lock in which stopAll() sets it, so no thread can be added after the map
    // was taken.
    if (m_stopped)
        return nullptr;
    auto it = m_threads.find(threadId);
    if (it != m_threads.end())
        return it->second.second;
    auto* thread = new QThread;
    thread->setObjectName(QString::fromLatin1(threadName(threadId)));
    auto* context = new QObject;
    context->moveToThread(thread);
    thread->start();
    m_threads[threadId] = {thread, context};
    return context;
}

bool CefTaskThreads::post(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delayMs) {
    if (!task)
        return false;
    QObject* context = contextFor(threadId);
    if (!context)
        return false;
    // Negative delays become 0 and long ones are capped for the int timer: 3000000000 ms becomes
    // 2147483647.
    const int delay = delayMs > 0 ? static_cast<int>(std::min<int64>(delayMs, INT32_MAX)) : 0;
    return QMetaObject::invokeMethod(
        context,
        [task, delay, context]() {
            // The timer is started on the target thread, whose event loop must fire it; the delay
            // counts from here.
            if (delay == 0)
                task->Execute();
            else
                QTimer::singleShot(delay, context, [task]() { task->Execute(); });
        },
        Qt::QueuedConnection);
}

bool CefTaskThreads::postFunction(CefThreadId threadId, std::function<void()> fn, int64 delayMs) {
    return post(threadId, new FunctionTask(std::move(fn)), delayMs);
}

void CefTaskThreads::runOnUi(std::function<void()> fn) {
    if (onUi())
        fn();
    else
        instance().postFunction(TID_UI, std::move(fn));
}

void CefTaskThreads::stopAll() {
    std::map<int, std::pair<QThread*, QObject*>> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        threads.swap(m_threads);
    }
    // Waiting without the lock lets a task that is still running call post() without a deadlock.
    // Each context is deleted after its thread has finished, and tasks still queued by then go
    // with it.
    for (auto& entry : threads) {
        entry.second.first->quit();
        entry.second.first->wait();
        delete entry.second.second;
        delete entry.second.first;
    }
}

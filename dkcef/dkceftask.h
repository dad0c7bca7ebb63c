#pragma once

#include "cef_task.h"

#include <functional>

namespace DkCef {

/** A function run as a task of the browser runtime (CefPostTask). */
class DkCefTask final : public CefTask {
public:
    explicit DkCefTask(std::function<void()> work)
        : m_work(std::move(work)) {}

    void Execute() override {
        if (m_work)
            m_work();
    }

    /** Runs work now when on the runtime's UI thread, else posts it there. */
    static void runOnUiThread(std::function<void()> work) {
        if (CefCurrentlyOn(TID_UI))
            work();
        else
            CefPostTask(TID_UI, new DkCefTask(std::move(work)));
    }

private:
    std::function<void()> m_work;

    IMPLEMENT_REFCOUNTING(DkCefTask);
};

} // namespace DkCef

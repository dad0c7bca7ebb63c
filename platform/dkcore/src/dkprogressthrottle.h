#pragma once

#include <QElapsedTimer>

namespace DkCore {

/** Lets a progress report through at most once per interval; the first one always. */
class DkProgressThrottle final {
public:
    explicit DkProgressThrottle(int intervalMs = 250)
        : m_intervalMs(intervalMs) {}

    bool due() {
        if (m_timer.isValid() && m_timer.elapsed() < m_intervalMs)
            return false;
        m_timer.start();
        return true;
    }

private:
    int m_intervalMs = 250;
    QElapsedTimer m_timer;
};

} // namespace DkCore

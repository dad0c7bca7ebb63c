#pragma once

#include <QProcess>
#include <QString>

/**
 * A compositing manager (picom) on the test's display for as long as the object lives,
 * beside the window manager that runs there already. The display's tests take turns, so
 * no other test sees it.
 */
class ZebE2eCompositor {
public:
    ZebE2eCompositor() = default;
    ~ZebE2eCompositor();
    ZebE2eCompositor(const ZebE2eCompositor&) = delete;
    ZebE2eCompositor& operator=(const ZebE2eCompositor&) = delete;

    /** Starts it and waits until it composites the screen; false, with error(), when it does not. */
    bool start();
    /** Ends it and waits until the screen is no longer composited. */
    void stop();
    QString error() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};

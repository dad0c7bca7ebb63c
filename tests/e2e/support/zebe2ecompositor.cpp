#include "zebe2ecompositor.h"

#include "zebe2ex11.h"

#include <QTest>
#include <csignal>
#include <sys/prctl.h>

ZebE2eCompositor::~ZebE2eCompositor() {
    stop();
}

bool ZebE2eCompositor::start() {
    // The X renderer: the virtual display has no GL. No configuration file of the user's.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // It must not outlive a test that is ended before its clean-up: it would composite the
    // display for the tests after it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(QStringLiteral("picom"), {QStringLiteral("--backend"), QStringLiteral("xrender"),
                                              QStringLiteral("--config"), QStringLiteral("/dev/null")});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("picom did not start: ") + m_process.errorString();
        return false;
    }
    if (QTest::qWaitFor([] { return ZebE2eX11::compositing(); }, 20000))
        return true;
    m_error = QStringLiteral("picom runs, but the screen is not composited");
    stop();
    return false;
}

void ZebE2eCompositor::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    (void)QTest::qWaitFor([] { return !ZebE2eX11::compositing(); }, 10000);
}

#pragma once

#include "idkappserver.h"

/** The application server behind GetDkAppServer(): runs the start-up sequence. */
class DkAppLoader final : public DkApp::IDkAppServer {
public:
    int init(int argc, char** argv) override;
    void uninit() override;

    bool isInited() const { return m_inited; }

private:
    /** The "DkMainProcess" lock: false in a second process, after the first one's window was activated. */
    bool becomeMainProcess();
    void startServices();
    void shutDown();

    bool m_inited = false;
};

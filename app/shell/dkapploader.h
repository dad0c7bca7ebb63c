#pragma once

#include "idkappserver.h"

#include <QString>

/** The application server behind GetDkAppServer(): runs the start-up sequence. */
class DkAppLoader final : public DkApp::IDkAppServer {
public:
    int init(int argc, char** argv) override;
    void uninit() override;

    bool isInited() const { return m_inited; }

private:
    /** The "DkMainProcess" lock: false in a second process, after the first one's window was
     *  activated and handed openFile (a document's id, or empty). */
    bool becomeMainProcess(const QString& openFile);
    void startServices();
    void shutDown();

    bool m_inited = false;
};

#pragma once

#include "dkappexport.h"

namespace DkApp {

/**
 * The application's entry interface. init() runs the whole client, from the creation
 * of the application object to the end of its event loop, and returns the process's
 * result; uninit() only closes the pair. (No virtual destructor: the object is the
 * library's own and is never deleted through this interface.)
 */
class DKAPP_EXPORT IDkAppServer {
public:
    IDkAppServer() = default;
    IDkAppServer(const IDkAppServer&) = default;
    IDkAppServer& operator=(const IDkAppServer&) = default;

    virtual int init(int argc, char** argv) = 0;
    virtual void uninit() = 0;
};

} // namespace DkApp

/** The library's one factory: always the same object. */
extern "C" DKAPP_EXPORT DkApp::IDkAppServer* GetDkAppServer();

#pragma once

#include "dkcoreexport.h"

#include <memory>

namespace DkCore {

class IDkCoreServer;
class DkCoreServer;

/**
 * The process's one DkCore. init() on the GUI thread at start-up (after the Qt
 * application exists), uninit() as the last shut-down step; getDkCoreServer() is
 * null outside that span. init() after uninit() starts a fresh instance that knows
 * only what the keyring kept.
 */
class DKCORE_EXPORT DkCoreLoader final {
public:
    static DkCoreLoader& instance();

    void init();
    void uninit();
    IDkCoreServer* getDkCoreServer() const;

    DkCoreLoader(const DkCoreLoader&) = delete;
    DkCoreLoader& operator=(const DkCoreLoader&) = delete;

private:
    DkCoreLoader();
    ~DkCoreLoader();

    std::unique_ptr<DkCoreServer> m_server;
    bool m_started = false;
};

} // namespace DkCore

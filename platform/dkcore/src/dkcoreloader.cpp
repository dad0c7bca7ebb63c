#include "dkcoreloader.h"

#include "dkcoreserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <cstdio>

namespace DkCore {

DkCoreLoader& DkCoreLoader::instance() {
    static DkCoreLoader loader;
    return loader;
}

DkCoreLoader::DkCoreLoader() = default;

DkCoreLoader::~DkCoreLoader() {
    if (m_started) {
        std::fputs("did you forgot to call uninit?\n", stdout);
        std::fflush(stdout);
        (void)m_server.release(); // the Qt objects inside cannot be torn down this late
    }
}

void DkCoreLoader::init() {
    if (m_started)
        return;
    if (!QCoreApplication::instance()) {
        qWarning() << "DkCore: init() needs the Qt application object";
        return;
    }
    m_server = std::make_unique<DkCoreServer>();
    m_started = true;
}

void DkCoreLoader::uninit() {
    if (!m_started)
        return;
    m_server.reset();
    m_started = false;
}

IDkCoreServer* DkCoreLoader::getDkCoreServer() const {
    return m_server.get();
}

} // namespace DkCore

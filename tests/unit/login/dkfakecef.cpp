#include "dkfakecef.h"

#include "dkcefloader.h"

#include <cstdio>

DkFakeCef& DkFakeCef::instance() {
    static DkFakeCef cef;
    return cef;
}

// The binder of the test build: no library, the fake browser host.

DkCefLoader& DkCefLoader::instance() {
    static DkCefLoader loader{QString()};
    return loader;
}

DkCefLoader::DkCefLoader(const QString&)
    : m_cef(&DkFakeCef::instance()) {}

DkCefLoader::~DkCefLoader() = default;

int DkCefLoader::init() {
    m_started = true;
    return -1;
}

void DkCefLoader::uninit() {
    m_started = false;
}

// The application's binder of the browser host for tests: no library is loaded, every
// caller gets the test's own ICef (zebTestCef()).
#include "zebtestcefbinder.h"

#include "dkcefloader.h"

DkCefLoader& DkCefLoader::instance() {
    static DkCefLoader loader{QString()};
    return loader;
}

DkCefLoader::DkCefLoader(const QString&)
    : m_cef(&zebTestCef()) {}

DkCefLoader::~DkCefLoader() = default;

int DkCefLoader::init() {
    m_started = true;
    return -1;
}

void DkCefLoader::uninit() {
    m_started = false;
}

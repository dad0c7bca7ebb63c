// The application's binder of the browser host, bound to FakeCef: views made in these
// tests get FakeCloud instances instead of real browsers.
#include "dkcefloader.h"
#include "fakebrowser.h"

namespace {

FakeCef& fakeCef() {
    static FakeCef cef;
    return cef;
}

} // namespace

DkCefLoader& DkCefLoader::instance() {
    static DkCefLoader loader(QString{});
    return loader;
}

DkCefLoader::DkCefLoader(const QString&)
    : m_cef(&fakeCef()) {}

DkCefLoader::~DkCefLoader() = default;

int DkCefLoader::init() {
    m_started = true;
    return -1;
}

void DkCefLoader::uninit() {
    m_started = false;
}

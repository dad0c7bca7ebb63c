// A stand-in browser-host library that records how the loader drives it.
#include "icef.h"
#include "icefzebcloud.h"

#include <cstdlib>

namespace {

class FakeCef final : public DkCef::ICef {
public:
    int init() override {
        ++inits;
        const char* result = std::getenv("FAKE_DKCEF_INIT_RESULT");
        return result ? std::atoi(result) : -1;
    }
    void shutdown() override { ++shutdowns; }
    std::shared_ptr<DkCef::ICefZEBCloud> createBrowser() override { return nullptr; }
    void setSessionCookie(const QString&) override {}

    int inits = 0;
    int shutdowns = 0;
};

FakeCef s_cef;

} // namespace

extern "C" DKCEF_EXPORT DkCef::ICef* getDkCef() {
    return &s_cef;
}

extern "C" DKCEF_EXPORT const char* DkCefStartError() {
    const char* error = std::getenv("FAKE_DKCEF_START_ERROR");
    return s_cef.inits > 0 && error ? error : "";
}

static int s_logWrites = 0;

extern "C" DKCEF_EXPORT void DkCefWriteLogAfterCrash() {
    ++s_logWrites;
}

extern "C" DKCEF_EXPORT int fakeLogWrites() {
    return s_logWrites;
}

extern "C" DKCEF_EXPORT int fakeInits() {
    return s_cef.inits;
}

extern "C" DKCEF_EXPORT int fakeShutdowns() {
    return s_cef.shutdowns;
}

// zebdocs: loads the application library and runs it.
#include "idkappserver.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

int main(int argc, char** argv) {
    // Found through this executable's RPATH: the folder it lives in.
    void* library = dlopen("libapp.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "zebdocs: cannot load the application library libapp.so: %s\n", dlerror());
        return 1;
    }
    // Started by the crash handler of a client process that has just failed.
    if (argc > 1 && std::strcmp(argv[1], "--crash-reporter") == 0) {
        using Reporter = int (*)(int, char**);
        auto reporter = reinterpret_cast<Reporter>(dlsym(library, "DkRunCrashReporter"));
        return reporter ? reporter(argc, argv) : 1;
    }
    // Writes the support bundle and ends; no window, no browser engine.
    if (argc > 1 && std::strcmp(argv[1], "--collect-diagnostics") == 0) {
        using Collector = int (*)(int, char**);
        auto collector = reinterpret_cast<Collector>(dlsym(library, "DkRunDiagnostics"));
        return collector ? collector(argc, argv) : 1;
    }
    using Factory = DkApp::IDkAppServer* (*)();
    auto factory = reinterpret_cast<Factory>(dlsym(library, "GetDkAppServer"));
    DkApp::IDkAppServer* server = factory ? factory() : nullptr;
    if (!server) {
        std::fprintf(stderr, "zebdocs: libapp.so has no GetDkAppServer entry point\n");
        return 1;
    }
    const int result = server->init(argc, argv);
    server->uninit();
    return result;
}

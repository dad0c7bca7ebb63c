// zebdocs: reads its command line, loads the application library and runs it.
#include "dkhostoptions.h"
#include "idkappserver.h"

#include <cstdio>
#include <dlfcn.h>

namespace {

// An entry point of libapp.so that takes the command line and returns the exit status.
int runEntryPoint(void* library, const char* name, int argc, char** argv) {
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(library, name));
    if (!entry) {
        std::fprintf(stderr, "zebdocs: libapp.so has no %s entry point\n", name);
        return 1;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    const DkHostOptions::Result options = DkHostOptions::parse(argc, argv);
    switch (options.action) {
    case DkHostOptions::Action::Help:
        std::fputs(DkHostOptions::helpText().c_str(), stdout);
        return 0;
    case DkHostOptions::Action::Version:
        std::fputs(DkHostOptions::versionText().c_str(), stdout);
        return 0;
    case DkHostOptions::Action::Error:
        std::fprintf(stderr, "zebdocs: %s\n%s", options.message.c_str(), DkHostOptions::usageText().c_str());
        return DkHostOptions::kUsageExitCode;
    default:
        break;
    }

    // Found through this executable's RPATH: the folder it lives in.
    void* library = dlopen("libapp.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "zebdocs: cannot load the application library libapp.so: %s\n", dlerror());
        return 1;
    }
    // Started by the crash handler of a client process that has just failed.
    if (options.action == DkHostOptions::Action::CrashReporter)
        return runEntryPoint(library, "DkRunCrashReporter", argc, argv);
    // Writes the support bundle and ends; no window, no browser engine.
    if (options.action == DkHostOptions::Action::Diagnostics)
        return runEntryPoint(library, "DkRunDiagnostics", argc, argv);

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

/*
 * Finds and opens the browser runtime library once per process and hands out its function table.
 * The setters record where to look; the first loadRuntime() or zebCefRuntime() call then tries the
 * hook's path, the set path and the plain library name, in that order. The outcome, good or bad,
 * is kept for later calls, and one mutex guards all of this state.
 */
#include "../src/cefruntimeapi.h"
#include "cef_runtime_loader.h"

#include <cstdio>
#include <dlfcn.h>
#include <link.h>
#include <mutex>

namespace {

struct LoaderState {
    std::mutex mutex;
    bool tried = false;
    cefwrapper::LoadHook hook;
    std::string runtimePath;
    void* library = nullptr;
    const ZebCefRuntimeApi* api = nullptr;
    std::string loadedPath;
    std::string error;
};

LoaderState& state() {
    // Built on first use, so the setters work even from another file's static initialisers.
    static LoaderState s;
    return s;
}

const char kLibraryName[] = "libcef.so";

// Tries one candidate; on failure appends "<candidate>: <reason>" to `errors`.
bool tryOpen(LoaderState& s, const std::string& candidate, std::string& errors) {
    // RTLD_NOW makes unresolved functions fail here, where the next candidate can still be tried,
    // rather than at a later call. RTLD_LOCAL keeps the library's symbols out of global lookup.
    void* library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* e = dlerror();
        errors += (errors.empty() ? "" : "; ") + candidate + ": " + (e ? e : "cannot be opened");
        return false;
    }
    auto entry = reinterpret_cast<ZebCefRuntimeEntry>(dlsym(library, ZEB_CEF_RUNTIME_ENTRY));
    const ZebCefRuntimeApi* api = entry ? entry() : nullptr;
    // The version must match exactly, but a larger table is accepted; a smaller one would have
    // entries read past its end.
    if (!api || api->version != kZebCefRuntimeApiVersion || api->size < sizeof(ZebCefRuntimeApi)) {
        errors += (errors.empty() ? "" : "; ") + candidate +
                  ": not a matching browser runtime (no " ZEB_CEF_RUNTIME_ENTRY " of version " +
                  std::to_string(kZebCefRuntimeApiVersion) + ")";
        dlclose(library);
        return false;
    }
    s.library = library;
    s.api = api;
    link_map* map = nullptr;
    // The plain name is resolved by the dynamic linker's search, so the link map tells which file
    // was really opened.
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        s.loadedPath = map->l_name;
    else
        s.loadedPath = candidate;
    return true;
}

// The caller holds the mutex. The hook runs under it too and must not call back into the loader or
// the forwarders, as the mutex is not recursive.
void loadLocked(LoaderState& s) {
    if (s.tried)
        return;
    // Set before trying, so a failure is final as well.
    s.tried = true;
    std::string errors;
    if (s.hook) {
        const std::string path = s.hook(kLibraryName);
        if (!path.empty() && tryOpen(s, path, errors))
            return;
    }
    if (!s.runtimePath.empty() && tryOpen(s, s.runtimePath, errors))
        return;
    if (tryOpen(s, kLibraryName, errors))
        return;
    // Reached only when all candidates failed; errors from before a successful one are discarded.
    s.error = errors;
    std::fprintf(stderr, "cef_wrapper: the browser runtime %s cannot be loaded: %s\n", kLibraryName,
                 errors.c_str());
}

} // namespace

namespace cefwrapper {

// Has an effect only before the first load attempt, as does setRuntimePath().
void setLoadHook(LoadHook hook) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().hook = std::move(hook);
}

void setRuntimePath(const std::string& fullPath) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().runtimePath = fullPath;
}

bool loadRuntime() {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadLocked(state());
    return state().api != nullptr;
}

// Unlike loadRuntime(), this does not start a load.
bool isRuntimeLoaded() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().api != nullptr;
}

std::string loadedRuntimePath() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().loadedPath;
}

std::string loadError() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().error;
}

} // namespace cefwrapper

// Used by the entry-point forwarders: the runtime's table, loading it on first use.
const ZebCefRuntimeApi* zebCefRuntime() {
    std::lock_guard<std::mutex> lock(state().mutex);
    loadLocked(state());
    return state().api;
}

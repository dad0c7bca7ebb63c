#pragma once

#include <functional>
#include <string>

/**
 * Loading of the runtime library. The cef_wrapper library opens libcef.so with dlopen
 * at the first call of any runtime function (CefExecuteProcess normally) and resolves
 * its entry points then. The order of candidates:
 *   1. the load hook, if set: called with "libcef.so"; a non-empty answer is a full
 *      path tried first;
 *   2. the runtime path, if set (a full file path);
 *   3. the plain name "libcef.so", found by the normal library search (RPATH,
 *      LD_LIBRARY_PATH, system folders).
 * Set these before the first runtime call; later changes have no effect. When nothing
 * loads, every runtime call fails (false, null, -1) and one line naming each tried
 * candidate and its dlopen error goes to stderr.
 */
namespace cefwrapper {

using LoadHook = std::function<std::string(const std::string& libraryName)>;

void setLoadHook(LoadHook hook);
void setRuntimePath(const std::string& fullPath);

/** Loads the runtime now if not yet tried; true when it is loaded. */
bool loadRuntime();
bool isRuntimeLoaded();
/** The full path the runtime was loaded from (as dlinfo reports it), empty if not loaded. */
std::string loadedRuntimePath();
/** What went wrong when loading failed, empty otherwise. */
std::string loadError();

} // namespace cefwrapper

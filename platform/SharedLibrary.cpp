/*
 * Wraps the system loader (LoadLibraryExW, or dlopen) in one interface. A load returns a handle or
 * the loader's failure text, symbols are looked up by name on that handle, and the same handle is
 * given back to unload.
 */
#include "platform/SharedLibrary.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace telk {

LoadedLibrary LoadSharedLibrary(const std::filesystem::path& path, LibrarySearch search) {
    LoadedLibrary loaded;
#ifdef _WIN32
    DWORD oldMode = 0;
    // Only this thread's error mode changes, and only around the load, so a missing dependency
    // gives no system dialog. GetLastError is read before the mode is restored, so the load's own
    // code is what is kept.
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    const DWORD flags = search == LibrarySearch::LibraryFolderFirst
                            ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                            : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    HMODULE handle = LoadLibraryExW(path.c_str(), nullptr, flags);
    const DWORD error = GetLastError();
    SetThreadErrorMode(oldMode, nullptr);
    if (handle == nullptr) {
        loaded.windowsError = error;
        loaded.reason = std::error_code(static_cast<int>(error), std::system_category()).message();
    }
    loaded.handle = reinterpret_cast<void*>(handle);
#else
    (void)search;
    // RTLD_NOW makes a missing symbol fail the load here, not at its first call. RTLD_LOCAL keeps
    // this library's symbols out of the lookups of libraries loaded later.
    loaded.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded.handle == nullptr) {
        const char* text = dlerror();
        loaded.reason = text ? text : "unknown error";
    }
#endif
    return loaded;
}

void UnloadSharedLibrary(void* handle) {
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

LibraryFunction LibrarySymbol(void* handle, const char* name) {
#ifdef _WIN32
    // Through the generic function pointer type, which compilers accept as a cast to any other.
    return reinterpret_cast<LibraryFunction>(
        GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
#else
    return reinterpret_cast<LibraryFunction>(dlsym(handle, name));
#endif
}

void UseSafeLibrarySearch() {
#ifdef _WIN32
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
#endif
}

}  // namespace telk

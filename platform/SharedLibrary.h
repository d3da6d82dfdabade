#pragma once

#include <filesystem>
#include <string>

namespace telk {

/// Where a library's own dependencies may come from, beside the system's folders and the
/// folders the program added (never the current folder or PATH, where anyone could have put a
/// file of the same name). Elsewhere than on Windows the loader's own search applies.
enum class LibrarySearch {
    /// The system's folders and the program's.
    SystemFolders,
    /// The library's own folder first, then the system's and the program's.
    LibraryFolderFirst,
};

/// A library loaded, or why it was not.
struct LoadedLibrary {
    void* handle = nullptr;  ///< nothing when the load failed
    std::string reason;      ///< the loader's text of the failure (dlerror; the system's message)
    unsigned long windowsError = 0;  ///< the failure's Windows error code; 0 elsewhere
};

/// Loads the library `path` (a bare name: searched for as `search` says), resolving all its
/// symbols now and keeping them to itself. No error box of the system's stops the program: the
/// failure comes back in the result.
LoadedLibrary LoadSharedLibrary(const std::filesystem::path& path, LibrarySearch search);

/// Unloads a library of LoadSharedLibrary.
void UnloadSharedLibrary(void* handle);

/// A function of a loaded library, as the generic function pointer type, which converts to
/// any other; nothing when the library has no function of that name.
using LibraryFunction = void (*)();
LibraryFunction LibrarySymbol(void* handle, const char* name);

/// Called first thing by a program: every library it loads later, by name or as a dependency,
/// is searched for only in the program's folder and the system's, never in the current folder
/// or on PATH. Windows only; elsewhere it does nothing.
void UseSafeLibrarySearch();

}  // namespace telk

#pragma once
// A library loaded at run time (vendor runtimes, the Vulkan loader): LoadLibraryExW and
// GetProcAddress on Windows, dlopen and dlsym on Linux. Unloaded when the object goes.

#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace tavrinel::platform {

// Why a library was not loaded: its name was refused before any load (no call made, code 0), or
// the load failed with the system's code (GetLastError after LoadLibraryExW on Windows; 0 on
// Linux, where dlopen answers only a text).
struct DynLibError {
    enum class Kind : std::uint8_t { NameRefused, LoadFailed };
    Kind kind = Kind::LoadFailed;
    std::uint32_t system_code = 0;

    friend bool operator==(const DynLibError&, const DynLibError&) = default;
};

class DynLib;
using DynLibResult = Result<DynLib, DynLibError>;

class DynLib {
public:
    // Loads the library by file name or full path (UTF-8), or why it was not. On
    // Windows the search covers the application's folder and System32 only, never the current
    // directory, so no file planted there is loaded.
    static DynLibResult open(std::string_view name);

    // Loads a library of the operating system by its bare file name (no folder in it): on
    // Windows from System32 alone, so no file beside the host or in any other folder is loaded
    // in its place; on Linux through the system's library search. NameRefused when the name holds
    // a folder; LoadFailed when the library cannot be loaded.
    static DynLibResult open_system(std::string_view file_name);

    // Loads a library by its absolute path (UTF-8), its own dependencies from its folder and the
    // safe default folders (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS on
    // Windows). NameRefused for a relative or empty path, which would make the load depend on the
    // current directory; LoadFailed when it cannot be loaded.
    static DynLibResult open_absolute(std::string_view path);
    // Whether the path names its folder from the root (a drive or UNC name on Windows).
    static bool absolute_path(std::string_view path);

    DynLib(DynLib&& other) noexcept;
    DynLib& operator=(DynLib&& other) noexcept;
    DynLib(const DynLib&) = delete;
    DynLib& operator=(const DynLib&) = delete;
    ~DynLib();

    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;

    // The symbol as a function pointer of the given type, or null.
    template <class Fn>
    Fn function(const char* name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

private:
    explicit DynLib(void* handle) : handle_(handle) {}
    // Windows: from the application's folder and System32, or from System32 alone; Linux: through
    // the system's library search either way.
    enum class Search { DefaultDirs, System32, DllFolderAndDefaultDirs };
    static DynLibResult load(std::string_view name, Search search);
    void* handle_ = nullptr;
};

}  // namespace tavrinel::platform

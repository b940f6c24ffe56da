/*
 * Wraps a system library handle in an object that can be moved but not copied. The three open
 * functions check the name by their own rule and pass it to load with a search mode, which only
 * Windows heeds. A refused name never reaches the system, and a DynLib is built only from a handle
 * that is not null; only moving from one leaves it empty.
 */
#include "platform/dyn_lib.hpp"

#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "platform/utf16.hpp"
#else
#include <dlfcn.h>
#endif

namespace tavrinel::platform {


namespace {

Err<DynLibError> refused() { return Err(DynLibError{DynLibError::Kind::NameRefused, 0}); }

}  // namespace

DynLibResult DynLib::load(std::string_view name, [[maybe_unused]] Search search) {
#ifdef _WIN32
    const std::u16string wide = utf8_to_utf16(name);
    DWORD flags = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (search == Search::System32) flags = LOAD_LIBRARY_SEARCH_SYSTEM32;
    // Windows accepts the library's own folder in the search only for a full path, which
    // open_absolute has checked before.
    if (search == Search::DllFolderAndDefaultDirs) flags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    void* handle =
        reinterpret_cast<void*>(LoadLibraryExW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr, flags));
    if (handle == nullptr) return Err(DynLibError{DynLibError::Kind::LoadFailed, static_cast<std::uint32_t>(GetLastError())});
#else
    // The copy supplies the terminating NUL that a string_view need not have. RTLD_NOW makes
    // unresolved functions fail here and not at their first call.
    void* handle = dlopen(std::string(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Err(DynLibError{DynLibError::Kind::LoadFailed, 0});
#endif
    return DynLib(handle);
}

DynLibResult DynLib::open(std::string_view name) {
    if (name.empty()) return refused();
    return load(name, Search::DefaultDirs);
}

// A drive letter and a separator, or a UNC name, on Windows; a leading slash on Linux.
bool DynLib::absolute_path(std::string_view path) {
#ifdef _WIN32
    const auto slash = [](char c) { return c == '/' || c == '\\'; };
    const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && slash(path[2]);
    return drive || (path.size() >= 2 && slash(path[0]) && slash(path[1]));
#else
    return !path.empty() && path[0] == '/';
#endif
}

DynLibResult DynLib::open_absolute(std::string_view path) {
    if (!absolute_path(path)) return refused();
    return load(path, Search::DllFolderAndDefaultDirs);
}

DynLibResult DynLib::open_system(std::string_view file_name) {
    // With a folder in the name no search would apply (Windows loads a full path as given).
    if (file_name.empty() || file_name.find_first_of("/\\") != std::string_view::npos) return refused();
    return load(file_name, Search::System32);
}

DynLib::DynLib(DynLib&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynLib& DynLib::operator=(DynLib&& other) noexcept {
    // The library held before passes to `other` and is unloaded when that object goes, not at the
    // assignment; assigning an object to itself changes nothing.
    std::swap(handle_, other.handle_);
    return *this;
}

DynLib::~DynLib() {
    // Objects that were moved from hold null, so each handle is released once. Function pointers
    // taken from symbol dangle after this.
    if (handle_ == nullptr) return;
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* DynLib::symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

}  // namespace tavrinel::platform

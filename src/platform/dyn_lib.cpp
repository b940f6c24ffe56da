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

std::optional<DynLib> DynLib::load(std::string_view name, [[maybe_unused]] bool system_only) {
#ifdef _WIN32
    const std::u16string wide = utf8_to_utf16(name);
    const DWORD search = system_only ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    void* handle =
        reinterpret_cast<void*>(LoadLibraryExW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr, search));
#else
    void* handle = dlopen(std::string(name).c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle == nullptr) return std::nullopt;
    return DynLib(handle);
}

std::optional<DynLib> DynLib::open(std::string_view name) {
    if (name.empty()) return std::nullopt;
    return load(name, false);
}

std::optional<DynLib> DynLib::open_system(std::string_view file_name) {
    // With a folder in the name no search would apply (Windows loads a full path as given).
    if (file_name.empty() || file_name.find_first_of("/\\") != std::string_view::npos) return std::nullopt;
    return load(file_name, true);
}

DynLib::DynLib(DynLib&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynLib& DynLib::operator=(DynLib&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

DynLib::~DynLib() {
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

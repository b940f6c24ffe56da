#include "platform/thread_name.hpp"

#ifdef _WIN32
#include <windows.h>

#include "platform/decl/thread_description.hpp"
#include "platform/utf16.hpp"
#else
#include <pthread.h>
#endif

namespace tavrinel::platform {

#ifdef _WIN32

namespace {

template <class Fn>
Fn kernel32_function(const char* name) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    static const auto set = kernel32_function<decl::SetThreadDescriptionFn>("SetThreadDescription");
    if (set == nullptr) return;
    const std::u16string wide = utf8_to_utf16(name);
    set(GetCurrentThread(), reinterpret_cast<PCWSTR>(wide.c_str()));
}

std::string current_thread_name() {
    static const auto get = kernel32_function<decl::GetThreadDescriptionFn>("GetThreadDescription");
    if (get == nullptr) return {};
    PWSTR text = nullptr;
    if (FAILED(get(GetCurrentThread(), &text)) || text == nullptr) return {};
    std::string out = utf16_to_utf8_lossy(reinterpret_cast<const char16_t*>(text));
    LocalFree(text);
    return out;
}

#else

void set_current_thread_name(std::string_view name) {
    constexpr std::size_t kLimit = 15;
    const std::string shortened(name.substr(0, kLimit));
    pthread_setname_np(pthread_self(), shortened.c_str());
}

std::string current_thread_name() {
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
    return name;
}

#endif

}  // namespace tavrinel::platform

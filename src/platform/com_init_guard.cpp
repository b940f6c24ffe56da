#include "platform/com_init_guard.hpp"

#include "platform/com.hpp"

namespace tavrinel::platform {

std::optional<ComInitGuard> ComInitGuard::enter_multithreaded(std::int32_t* hresult) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hresult != nullptr) *hresult = hr;
    if (FAILED(hr)) return std::nullopt;
    return ComInitGuard(true);
}

std::optional<ComInitGuard> ComInitGuard::enter_multithreaded_or_keep(std::int32_t* hresult) {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (hresult != nullptr) *hresult = hr;
    if (hr == RPC_E_CHANGED_MODE) return ComInitGuard(false);
    if (FAILED(hr)) return std::nullopt;
    return ComInitGuard(true);
}

void ComInitGuard::release() {
    if (!held_) return;
    held_ = false;
    CoUninitialize();
}

}  // namespace tavrinel::platform

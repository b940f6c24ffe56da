#include "device/window_capture_support.hpp"

#ifdef _WIN32
#include <roapi.h>
#include <iterator>
#include <winstring.h>

#include "platform/com_init_guard.hpp"
#include "platform/com_ptr.hpp"
#include "platform/decl/graphics_capture_session.hpp"
#endif

namespace tavrinel::device {

bool window_capture_supported() {
#ifdef _WIN32
    auto com = platform::ComInitGuard::enter_multithreaded();
    if (!com) return false;
    HSTRING_HEADER header;
    HSTRING name = nullptr;
    const auto& text = platform::decl::kGraphicsCaptureSessionClass;
    if (FAILED(WindowsCreateStringReference(text, static_cast<UINT32>(std::size(text) - 1), &header, &name))) {
        return false;
    }
    platform::ComPtr<platform::decl::IGraphicsCaptureSessionStatics> statics;
    if (FAILED(RoGetActivationFactory(name, platform::decl::IID_IGraphicsCaptureSessionStatics, statics.put_void())) ||
        !statics) {
        return false;
    }
    boolean supported = 0;
    return SUCCEEDED(statics->IsSupported(&supported)) && supported != 0;
#else
    return false;
#endif
}

}  // namespace tavrinel::device

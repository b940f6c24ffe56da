#include "device/wgc/winrt_activation.hpp"

#include "platform/activation_factories.hpp"
#include "platform/decl/graphics_capture_item.hpp"
#include "platform/decl/graphics_capture_session.hpp"

namespace tavrinel::device::wgc {

HRESULT activation_factory(const WCHAR* name, UINT32 length, REFIID iid, void** factory) {
    return platform::kept_activation_factory(name, length, iid, factory);
}

bool graphics_capture_supported() {
    auto statics = activation_factory<platform::decl::IGraphicsCaptureSessionStatics>(
        platform::decl::kGraphicsCaptureSessionClass, platform::decl::IID_IGraphicsCaptureSessionStatics);
    if (!statics) return false;
    boolean supported = 0;
    if (FAILED(statics->IsSupported(&supported)) || supported == 0) return false;
    // Without the capture item and frame pool classes nothing is captured, whatever IsSupported
    // says (wine 10 registers both yet cannot make either factory: CLASS_E_CLASSNOTAVAILABLE).
    return activation_factory<platform::decl::IGraphicsCaptureItemInterop>(
               platform::decl::kGraphicsCaptureItemClass, platform::decl::IID_IGraphicsCaptureItemInterop) &&
           activation_factory<platform::decl::IDirect3D11CaptureFramePoolStatics2>(
               platform::decl::kDirect3D11CaptureFramePoolClass, platform::decl::IID_IDirect3D11CaptureFramePoolStatics2);
}

}  // namespace tavrinel::device::wgc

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
    // Wine 10 answers IsSupported with true yet has neither the capture item nor the frame pool
    // class, without which nothing is captured.
    return activation_factory<platform::decl::IGraphicsCaptureItemInterop>(
               platform::decl::kGraphicsCaptureItemClass, platform::decl::IID_IGraphicsCaptureItemInterop) &&
           activation_factory<platform::decl::IDirect3D11CaptureFramePoolStatics2>(
               platform::decl::kDirect3D11CaptureFramePoolClass, platform::decl::IID_IDirect3D11CaptureFramePoolStatics2);
}

}  // namespace tavrinel::device::wgc

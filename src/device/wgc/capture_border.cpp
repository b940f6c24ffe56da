#include "device/wgc/capture_border.hpp"

#include "device/wgc/winrt_activation.hpp"
#include "platform/winrt_async.hpp"

namespace tavrinel::device::wgc {

using namespace platform::decl;
using platform::ComPtr;

bool hide_capture_border(IGraphicsCaptureSession& session, platform::Clock& clock, std::chrono::nanoseconds limit) {
    auto access = activation_factory<IGraphicsCaptureAccessStatics>(kGraphicsCaptureAccessClass,
                                                                    IID_IGraphicsCaptureAccessStatics);
    if (!access) return false;
    ComPtr<IAccessStatusOperation> operation;
    if (FAILED(access->RequestAccessAsync(GraphicsCaptureAccessKind::Borderless, operation.put())) || !operation) {
        return false;
    }
    const std::optional<AppCapabilityAccessStatus> status =
        platform::await_async_operation<AppCapabilityAccessStatus, IID_IAccessStatusCompletedHandler>(
            *operation.get(), clock, limit);
    if (status != AppCapabilityAccessStatus::Allowed) return false;
    ComPtr<IGraphicsCaptureSession3> border =
        ComPtr<IGraphicsCaptureSession>::retain(&session).query<IGraphicsCaptureSession3>(IID_IGraphicsCaptureSession3);
    if (!border || FAILED(border->put_IsBorderRequired(0))) return false;
    boolean required = 1;
    return SUCCEEDED(border->get_IsBorderRequired(&required)) && required == 0;
}

}  // namespace tavrinel::device::wgc

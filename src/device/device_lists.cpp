#include "device/device_lists.hpp"

#include "device/camera/camera_list.hpp"
#include "device/dxgi/display_outputs.hpp"
#include "device/wasapi/audio_endpoint_list.hpp"

namespace tavrinel::device {

Result<std::vector<DeviceInfo>, CaptureError> list_devices(std::uint32_t kind) {
    switch (kind) {
        case 0: return dxgi::list_display_outputs();
        case 2: return camera::list_cameras();
        case 3: return wasapi::list_audio_endpoints(eCapture, DeviceKind::AudioInput);
        case 4: return wasapi::list_audio_endpoints(eRender, DeviceKind::AudioOutput);
        default: return Err(CaptureError::unsupported_configuration());
    }
}

}  // namespace tavrinel::device

#pragma once
// The active audio endpoints of one data flow, as the MMDevice API enumerates them, and the name
// an endpoint is listed and matched by.

#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/device_info.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mmdevice.hpp"

namespace tavrinel::device::wasapi {

// Initialises COM (multithreaded) for the call. Every entry gets `kind`; the console-role default
// endpoint of the flow is the one flagged default. An endpoint whose identifier cannot be read is
// left out, keeping its position.
Result<std::vector<DeviceInfo>, CaptureError> list_audio_endpoints(EDataFlow flow, DeviceKind kind);

// The active endpoints of the flow and how many there are; a failed enumeration: BackendFailure
// with its HRESULT.
struct ActiveEndpoints {
    platform::ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
};
Result<ActiveEndpoints, CaptureError> active_endpoints(IMMDeviceEnumerator& enumerator, EDataFlow flow);

// The device's friendly name, its interface name, or "friendly (interface)" when the friendly
// name does not already contain the interface name; none when neither can be read.
std::optional<std::string> endpoint_display_name(IMMDevice& endpoint);

}  // namespace tavrinel::device::wasapi

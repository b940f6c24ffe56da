#pragma once
// One entry point over the device lists: display outputs, cameras and audio endpoints.

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/device_info.hpp"

namespace tavrinel::device {

// The devices of a DeviceKind value, as its list gives them (errors passed on). Windows and
// process loopback have no list, nor has any value past 5: UnsupportedConfiguration, without
// touching the platform.
Result<std::vector<DeviceInfo>, CaptureError> list_devices(std::uint32_t kind);

}  // namespace tavrinel::device

#pragma once
// The video capture sources Media Foundation enumerates, in its order.

#include <vector>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/device_info.hpp"

namespace tavrinel::device::camera {

// Initialises COM (multithreaded) for the call. A camera whose symbolic link cannot be read is
// left out, keeping its position; an unreadable name is empty. No camera is flagged default.
Result<std::vector<DeviceInfo>, CaptureError> list_cameras();

}  // namespace tavrinel::device::camera

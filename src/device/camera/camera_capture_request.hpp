#pragma once
// What a camera open asks for.

#include <cstdint>

#include "core/time_base.hpp"
#include "device/device_selector.hpp"

namespace tavrinel::device::camera {

struct CameraCaptureRequest {
    // The kind byte every camera request carries.
    static constexpr std::uint8_t kCameraKind = 1;

    DeviceSelector selector;
    TimeBase time_base;  // carried into the description unchecked
    std::uint8_t kind = kCameraKind;
};

}  // namespace tavrinel::device::camera

#pragma once
// What a screen or window capture open asks for.

#include <cstdint>
#include <variant>

#include "core/encode_device.hpp"
#include "core/time_base.hpp"
#include "device/device_selector.hpp"
#include "platform/com.hpp"

namespace tavrinel::device {

// A crop rectangle of the captured surface.
struct CaptureRegion {
    bool present = false;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct DesktopCaptureRequest {
    // The caller's GPU device; both backends take only a Direct3D 11 device.
    EncodeDevice gpu_device;
    // A display output, or a window.
    std::variant<DeviceSelector, HWND> target;
    TimeBase time_base;  // carried into the description unchecked
    CaptureRegion region;
    bool further_option = false;  // no caller sets it; every backend refuses it
    bool exclusive = false;       // the session duplicates the output itself
    bool capture_cursor = false;
};

// Whether the request carries a Direct3D 11 device, the only kind either backend takes.
inline bool has_d3d11_device(const DesktopCaptureRequest& request) {
    return request.gpu_device.kind == EncodeDevice::Kind::D3d11 && request.gpu_device.pointer != nullptr;
}

}  // namespace tavrinel::device

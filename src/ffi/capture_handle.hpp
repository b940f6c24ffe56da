#pragma once
// The capture handle behind the C interface: a capture session behind its interface, the window
// border flag, then the poisoned flag.

#include <cstdint>

#include "device/video_capture_source.hpp"
#include "ffi/device_status.hpp"
#include "ffi/handles.hpp"
#include "tavrinel/device.h"

struct TavrinelCapture : tavrinel::ffi::InterfaceHandle<tavrinel::device::VideoCaptureSource> {
    // Fixed at open: 1 a window capture whose border was hidden, 0 one whose border was not,
    // kNoBorder a screen or camera capture.
    static constexpr std::uint8_t kNoBorder = 2;

    using InterfaceHandle::InterfaceHandle;
    TavrinelCapture(std::unique_ptr<tavrinel::device::VideoCaptureSource> o, std::uint8_t border_flag)
        : InterfaceHandle(std::move(o)), border(border_flag) {}

    std::uint8_t border = kNoBorder;
};

namespace tavrinel::ffi {

// Bodies the camera and desktop exports share, each answering a device status.

// The session's close.
inline std::int32_t close_capture_session(TavrinelCapture& capture) {
    const auto closed = capture.object->close();
    return closed.ok() ? TAVRINEL_DEVICE_OK : capture_error_status(closed.error());
}

inline std::int32_t release_capture_frame(TavrinelCapture& capture) {
    const auto released = capture.object->release_frame();
    return released.ok() ? TAVRINEL_DEVICE_OK : capture_error_status(released.error());
}

// The frame size of the session's description; 3 when it is not a video description.
inline std::int32_t capture_geometry(TavrinelCapture& capture, std::uint32_t& width, std::uint32_t& height) {
    const tavrinel::StreamInfo& info = capture.object->geometry();
    if (!info.is_video()) return TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION;
    width = info.width;
    height = info.height;
    return TAVRINEL_DEVICE_OK;
}

}  // namespace tavrinel::ffi

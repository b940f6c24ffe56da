#pragma once
// The capture handle behind the C interface: a capture session behind its interface, then the
// poisoned flag.

#include "device/video_capture_source.hpp"
#include "ffi/handles.hpp"
#include "tavrinel/device.h"

struct TavrinelCapture : tavrinel::ffi::InterfaceHandle<tavrinel::device::VideoCaptureSource> {
    using InterfaceHandle::InterfaceHandle;
};

#pragma once
// The caller's GPU device as a configuration record carries it.

#include "core/encode_device.hpp"
#include "tavrinel/gpu.h"

namespace tavrinel::ffi {

// Kinds 1-4 take their device from handle (none when it is NULL), kind 5 from handle2 unchecked;
// kind 0, and any kind above 5, is none.
EncodeDevice gpu_device_from_c(const TavrinelGpuDeviceHandle& record);

}  // namespace tavrinel::ffi

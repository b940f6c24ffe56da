#pragma once
// The caller's GPU device as a configuration record carries it.

#include <optional>

#include "core/encode_device.hpp"
#include "tavrinel/gpu.h"

namespace tavrinel::ffi {

// Kinds 1 and 2 lend their device in handle (none when it is NULL). Kinds 3 to 5 name devices no
// operation takes: they count as no device, which is how every path has always answered them.
// Kind 0 is none; a kind above 5 lies outside the record and gives nothing.
std::optional<EncodeDevice> gpu_device_from_c(const TavrinelGpuDeviceHandle& record);

}  // namespace tavrinel::ffi

#pragma once
// The device family's status for each capture failure.

#include <cstdint>

#include "device/capture_error.hpp"

namespace tavrinel::ffi {

std::int32_t capture_error_status(const device::CaptureError& error);

}  // namespace tavrinel::ffi

#include "ffi/device_status.hpp"

#include "core/fault.hpp"
#include "tavrinel/device.h"

namespace tavrinel::ffi {

std::int32_t capture_error_status(const device::CaptureError& error) {
    using Kind = device::CaptureError::Kind;
    switch (error.kind()) {
        case Kind::UnsupportedConfiguration: return TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION;
        case Kind::NoBackend: return TAVRINEL_DEVICE_NO_BACKEND;
        case Kind::InvalidInput: return TAVRINEL_DEVICE_INVALID_INPUT;
        case Kind::BackendFailure:
        case Kind::BackendFailureNative: return TAVRINEL_DEVICE_BACKEND_FAILURE;
        case Kind::RegionOutOfBounds: return TAVRINEL_DEVICE_REGION_OUT_OF_BOUNDS;
        case Kind::SessionClosed: return TAVRINEL_DEVICE_SESSION_CLOSED;
        case Kind::AccessDenied: return TAVRINEL_DEVICE_ACCESS_DENIED;
        case Kind::DeviceLost: return TAVRINEL_DEVICE_DEVICE_LOST;
        case Kind::TimedOut: return TAVRINEL_DEVICE_TIMED_OUT;
    }
    raise_fault("CaptureError outside its kinds");
}

}  // namespace tavrinel::ffi

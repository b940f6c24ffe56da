#include "device/capture_error.hpp"

#include <cstdio>

#include "core/fault.hpp"

namespace tavrinel::device {

namespace {

// 0x and the eight lower-case hexadecimal digits of the code's 32 bits.
std::string hex32(std::int32_t code) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x",
                  static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    return text;
}

std::string region_text(const CaptureFamily::Region& r) {
    using std::to_string;
    return "capture region " + to_string(r.width) + "x" + to_string(r.height) + " at (" +
           to_string(r.x) + ", " + to_string(r.y) + ") does not fit a " +
           to_string(r.surface_width) + "x" + to_string(r.surface_height) + " surface";
}

}  // namespace

std::string CaptureFamily::message(Kind kind, const Payload& payload) {
    switch (kind) {
        case Kind::UnsupportedConfiguration: return "unsupported capture configuration or output";
        case Kind::NoBackend: return "no capture backend available";
        case Kind::InvalidInput: return "invalid capture input";
        case Kind::BackendFailure: return "capture backend failure";
        case Kind::BackendFailureNative:
            return "capture backend failure (native code " + hex32(payload.native_code) + ")";
        case Kind::RegionOutOfBounds: return region_text(payload.region);
        case Kind::SessionClosed: return "capture session closed";
        case Kind::AccessDenied: return "capture access denied";
        case Kind::DeviceLost: return "capture device lost";
        case Kind::TimedOut: return "capture timed out";
    }
    raise_fault("CaptureError outside its kinds");
}

}  // namespace tavrinel::device

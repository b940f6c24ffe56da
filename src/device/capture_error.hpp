#pragma once
// CaptureError, the error every capture session speaks: ten kinds, two with a payload, and the
// cause (native code, step) of the errors in core/backend_error.hpp.

#include <cstdint>
#include <string>

#include "core/backend_error.hpp"
#include "platform/lost_device.hpp"

namespace tavrinel::device {

struct CaptureFamily {
    enum class Kind : std::uint8_t {
        UnsupportedConfiguration = 0,
        NoBackend = 1,
        InvalidInput = 2,
        BackendFailure = 3,
        BackendFailureNative = 4,
        RegionOutOfBounds = 5,
        SessionClosed = 6,
        AccessDenied = 7,
        DeviceLost = 8,
        TimedOut = 9,
    };

    // The capture region and the surface it had to fit, for RegionOutOfBounds.
    struct Region {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t surface_width = 0;
        std::uint32_t surface_height = 0;

        friend bool operator==(const Region&, const Region&) = default;
    };
    struct Payload {
        Region region;                 // RegionOutOfBounds
        std::int32_t native_code = 0;  // BackendFailureNative: the HRESULT its text shows

        friend bool operator==(const Payload&, const Payload&) = default;
    };

    // A call failing because the device went away keeps the kind the capture's status tables give
    // that call (BackendFailure, device status 6) and carries the code; DeviceLost (status 9) is
    // what a running session answers once its device is gone.
    static constexpr Kind kLostDevice = Kind::BackendFailure;

    template <class E>
    struct Makers {
        using Region = CaptureFamily::Region;

        static E unsupported_configuration() { return E(Kind::UnsupportedConfiguration); }
        static E no_backend() { return E(Kind::NoBackend); }
        static E invalid_input() { return E(Kind::InvalidInput); }
        static E backend_failure() { return E(Kind::BackendFailure); }
        // The HRESULT is both the text's payload and the native cause of `step`.
        static E backend_failure_native(std::int32_t hresult, std::string_view step = {}) {
            Payload payload;
            payload.native_code = hresult;
            return E(Kind::BackendFailureNative, payload).with_cause(hresult, step);
        }
        // Arguments in the declared payload order; the text prints the size before the position.
        static E region_out_of_bounds(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t surface_width, std::uint32_t surface_height) {
            Payload payload;
            payload.region = {x, y, width, height, surface_width, surface_height};
            return E(Kind::RegionOutOfBounds, payload);
        }
        static E session_closed() { return E(Kind::SessionClosed); }
        static E access_denied() { return E(Kind::AccessDenied); }
        static E device_lost() { return E(Kind::DeviceLost); }
        static E timed_out() { return E(Kind::TimedOut); }

        // RegionOutOfBounds: the region and the surface.
        const Region& region() const { return static_cast<const E&>(*this).payload().region; }
    };

    static std::string message(Kind kind, const Payload& payload);
};

using CaptureError = BackendError<CaptureFamily>;

// A failed platform call (`step`: its fixed name) as the capture error that keeps its HRESULT.
inline CaptureError call_failed(std::int32_t hr, std::string_view step) {
    return platform::to_family_error<CaptureError>(hr, step);
}

// A call of a running session on `device` failing: a removed or reset device ends the session
// (DeviceLost) with the device's own removal reason as the code; any other failure is call_failed.
inline CaptureError running_call_failed(std::int32_t hr, std::string_view step, ID3D11Device& device) {
    if (!platform::is_device_lost(hr)) return call_failed(hr, step);
    return CaptureError::device_lost().with_cause(platform::removal_reason(device, hr), step);
}

}  // namespace tavrinel::device

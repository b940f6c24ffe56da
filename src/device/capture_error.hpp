#pragma once
// The error every capture session speaks: ten kinds, two with a payload.

#include <cstdint>
#include <string>

namespace tavrinel::device {

class CaptureError {
public:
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

    CaptureError() = default;
    static CaptureError unsupported_configuration() {
        return CaptureError(Kind::UnsupportedConfiguration);
    }
    static CaptureError no_backend() { return CaptureError(Kind::NoBackend); }
    static CaptureError invalid_input() { return CaptureError(Kind::InvalidInput); }
    static CaptureError backend_failure() { return CaptureError(Kind::BackendFailure); }
    static CaptureError backend_failure_native(std::int32_t hresult) {
        CaptureError error(Kind::BackendFailureNative);
        error.native_code_ = hresult;
        return error;
    }
    // Arguments in the declared payload order; the text prints the size before the position.
    static CaptureError region_out_of_bounds(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                             std::uint32_t height, std::uint32_t surface_width,
                                             std::uint32_t surface_height) {
        CaptureError error(Kind::RegionOutOfBounds);
        error.region_ = {x, y, width, height, surface_width, surface_height};
        return error;
    }
    static CaptureError session_closed() { return CaptureError(Kind::SessionClosed); }
    static CaptureError access_denied() { return CaptureError(Kind::AccessDenied); }
    static CaptureError device_lost() { return CaptureError(Kind::DeviceLost); }
    static CaptureError timed_out() { return CaptureError(Kind::TimedOut); }

    Kind kind() const { return kind_; }
    // BackendFailureNative: the HRESULT.
    std::int32_t native_code() const { return native_code_; }
    // RegionOutOfBounds: the region and the surface.
    const Region& region() const { return region_; }
    std::string message() const;

    friend bool operator==(const CaptureError&, const CaptureError&) = default;

private:
    explicit CaptureError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::UnsupportedConfiguration;
    std::int32_t native_code_ = 0;
    Region region_;
};

}  // namespace tavrinel::device

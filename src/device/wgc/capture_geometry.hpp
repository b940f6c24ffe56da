#pragma once
// Which part of a captured window's surface a window capture hands out, and at what size.

#include <cstdint>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "device/desktop_capture_request.hpp"

namespace tavrinel::device::wgc {

struct CaptureGeometry {
    enum class Mode : std::uint8_t {
        Full,              // the whole surface
        RegionAtOrigin,    // a rectangle at (0, 0): the frame pool is exactly its size
        RegionWithOffset,  // any other rectangle: copied out of a larger pool
    };

    Mode mode = Mode::Full;
    std::uint32_t x = 0;  // the rectangle (unused in Full)
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t output_width = 0;  // the size of the frames handed out
    std::uint32_t output_height = 0;
    std::uint32_t right = 0;  // x + width and y + height: the frame pool's size
    std::uint32_t bottom = 0;

    friend bool operator==(const CaptureGeometry&, const CaptureGeometry&) = default;
};

// A size rounded down to even when `round` is set, as the encoders' 4:2:0 input needs.
inline std::uint32_t even(std::uint32_t value, bool round) { return round ? value & ~std::uint32_t{1} : value; }

// The rectangle's fit on a surface: a zero size answers InvalidInput; an edge past the surface
// (or past 2^32) answers RegionOutOfBounds with the rectangle and the surface. A rectangle that
// ends exactly at the surface's edge fits.
Status<CaptureError> check_region_fits(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t surface_width, std::uint32_t surface_height);

// With a rectangle: its size rounded down to even when asked, then checked against the surface.
// Without one: the surface's size rounded down to even when asked; a zero size answers
// BackendFailure.
Result<CaptureGeometry, CaptureError> resolve_capture_geometry(const CaptureRegion& region, bool even_size,
                                                               std::uint32_t surface_width,
                                                               std::uint32_t surface_height);

}  // namespace tavrinel::device::wgc

// The part of a window's surface a window capture hands out: full, a rectangle at the origin or
// one with an offset, even rounding, and the rectangles that do not fit.

#include <gtest/gtest.h>

#include "device/wgc/capture_geometry.hpp"

namespace tavrinel::device::wgc {
namespace {

using Mode = CaptureGeometry::Mode;

CaptureRegion rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) { return {true, x, y, w, h}; }

TEST(CaptureGeometry, RectanglesAndTheWholeSurface) {
    struct Case {
        const char* name;
        CaptureRegion region;
        bool even;
        std::uint32_t surface_width;
        std::uint32_t surface_height;
        CaptureGeometry expected;
    };
    const std::vector<Case> cases = {
        {"at the origin", rect(0, 0, 640, 360), false, 1920, 1080,
         {Mode::RegionAtOrigin, 0, 0, 640, 360, 640, 360, 640, 360}},
        {"offset, rounded to even", rect(100, 50, 641, 361), true, 1920, 1080,
         {Mode::RegionWithOffset, 100, 50, 640, 360, 640, 360, 740, 410}},
        {"touching the right edge", rect(1820, 0, 100, 100), false, 1920, 1080,
         {Mode::RegionWithOffset, 1820, 0, 100, 100, 100, 100, 1920, 100}},
        {"whole window, rounded to even", {}, true, 1001, 701, {Mode::Full, 0, 0, 0, 0, 1000, 700, 1000, 700}},
        {"whole window as it is", {}, false, 1001, 701, {Mode::Full, 0, 0, 0, 0, 1001, 701, 1001, 701}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto geometry = resolve_capture_geometry(c.region, c.even, c.surface_width, c.surface_height);
        ASSERT_TRUE(geometry.ok()) << geometry.error().message();
        EXPECT_EQ(geometry.value(), c.expected);
    }
}

TEST(CaptureGeometry, RectanglesThatDoNotFit) {
    EXPECT_EQ(resolve_capture_geometry(rect(1900, 0, 100, 100), false, 1920, 1080).error(),
              CaptureError::region_out_of_bounds(1900, 0, 100, 100, 1920, 1080));
    EXPECT_EQ(resolve_capture_geometry(rect(0xFFFFFFF0u, 0, 0x20, 1), false, 0xFFFFFFFFu, 10).error().kind(),
              CaptureError::Kind::RegionOutOfBounds)
        << "an edge past 2^32 does not wrap around";
    EXPECT_EQ(resolve_capture_geometry(rect(0, 0, 1, 8), true, 100, 100).error(), CaptureError::invalid_input())
        << "a width of 1 rounds to 0";
    EXPECT_EQ(resolve_capture_geometry(rect(0, 0, 8, 0), false, 100, 100).error(), CaptureError::invalid_input());
    EXPECT_EQ(resolve_capture_geometry({}, true, 1, 100).error(), CaptureError::backend_failure());
}

}  // namespace
}  // namespace tavrinel::device::wgc

// The CPU upload into a pitched surface: rows land a pitch apart, the chroma plane at its offset,
// and the padding keeps what was there.

#include <gtest/gtest.h>

#include <vector>

#include "encoder/gpu_interop/nv12_upload.hpp"

namespace tavrinel::encoder::gpu_interop {
namespace {

TEST(Nv12Upload, RowsLandAPitchApartAndThePaddingIsLeftAlone) {
    struct Case {
        const char* name;
        std::size_t pitch;
        std::size_t surface_rows;  // luma rows before the chroma plane
    };
    constexpr std::uint32_t kWidth = 6;
    constexpr std::uint32_t kHeight = 4;
    for (const Case& c : {Case{"unpadded", 6, 4}, Case{"padded rows", 8, 4}, Case{"padded rows and height", 8, 6}}) {
        std::vector<std::uint8_t> source(kWidth * kHeight * 3 / 2);
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i + 1);
        std::vector<std::uint8_t> surface(c.pitch * (c.surface_rows + c.surface_rows / 2), 0xEE);
        copy_nv12_to_pitched(source.data(), kWidth, kHeight, surface.data(), c.pitch, c.pitch * c.surface_rows);
        for (std::size_t y = 0; y < c.surface_rows + c.surface_rows / 2; ++y) {
            const bool chroma = y >= c.surface_rows;
            const std::size_t source_row = chroma ? kHeight + (y - c.surface_rows) : y;
            const bool holds_picture = chroma ? y - c.surface_rows < kHeight / 2 : y < kHeight;
            for (std::size_t x = 0; x < c.pitch; ++x) {
                const std::uint8_t expected =
                    holds_picture && x < kWidth ? source[source_row * kWidth + x] : std::uint8_t{0xEE};
                ASSERT_EQ(surface[y * c.pitch + x], expected) << c.name << " row " << y << " column " << x;
            }
        }
    }
}

}  // namespace
}  // namespace tavrinel::encoder::gpu_interop

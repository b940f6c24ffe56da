#pragma once
// The layout of a picture's bytes: one byte inside the library, an unsigned 32-bit value in C
// records.

#include <cstdint>
#include <optional>

namespace tavrinel {

enum class PixelFormat : std::uint8_t {
    Nv12 = 0,          // a full-resolution Y plane, then a half-height plane of interleaved U, V
    Yuv420Planar = 1,  // three planes Y, U, V of 4:2:0 (the software codecs only)
    Bgra = 2,          // four bytes B, G, R, A per pixel
};

// The format a C record's value names; none for a value outside 0-2.
inline std::optional<PixelFormat> pixel_format_from_u32(std::uint32_t value) {
    if (value > static_cast<std::uint32_t>(PixelFormat::Bgra)) return std::nullopt;
    return static_cast<PixelFormat>(value);
}

}  // namespace tavrinel

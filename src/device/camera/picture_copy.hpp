#pragma once
// Copies one camera picture out of a Media Foundation buffer into a tightly packed byte buffer,
// reading only inside the memory the buffer locked.

#include <cstdint>
#include <optional>
#include <span>

#include "core/bytes.hpp"
#include "core/pixel_format.hpp"
#include "platform/source_reader.hpp"

namespace tavrinel::device::camera {

struct PictureLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelFormat format = PixelFormat::Nv12;  // Nv12 or Bgra

    // Bytes of one packed row, and the rows: NV12 has height rows of Y, then height / 2 rows of
    // interleaved U and V.
    std::uint64_t row_bytes() const;
    std::uint64_t rows() const;
    std::uint64_t packed_size() const { return row_bytes() * rows(); }
};

// The rows of a picture whose top row begins at scanline0, each pitch bytes after the previous
// (negative for a bottom-up picture), packed. bounds, when the platform gives them, is the whole
// locked memory: every byte read must lie inside it. None when the pitch is narrower than a row,
// or a row falls outside the bounds.
std::optional<Bytes> pack_rows(const std::uint8_t* scanline0, std::int64_t pitch,
                               std::optional<std::span<const std::uint8_t>> bounds,
                               const PictureLayout& layout);

// The picture of a sample's buffer, locked the best way the buffer offers: IMF2DBuffer2
// (scan line, pitch and the memory's bounds), IMF2DBuffer (scan line and pitch, checked against
// the picture's contiguous length), or plain Lock (a packed picture at the start of the current
// length). None when the buffer cannot be locked, is too short for the picture, or its unlock
// fails.
std::optional<Bytes> copy_picture(IMFMediaBuffer& buffer, const PictureLayout& layout);

}  // namespace tavrinel::device::camera

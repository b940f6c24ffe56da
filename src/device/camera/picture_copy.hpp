#pragma once
// Copies one camera picture out of a Media Foundation buffer into a tightly packed byte buffer,
// with the reader the decoders use (platform::mf::copy_picture).

#include <cstdint>
#include <optional>

#include "core/bytes.hpp"
#include "core/pixel_format.hpp"
#include "platform/mf/picture_buffer.hpp"

namespace tavrinel::device::camera {

struct PictureLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelFormat format = PixelFormat::Nv12;  // Nv12 or Bgra
    // The media type's MF_MT_DEFAULT_STRIDE: how a contiguous buffer lays the rows out (negative:
    // bottom-up; wider than a row: padded). None: packed, top-down.
    std::optional<std::int32_t> default_stride;

    // The rows of the packed picture: for NV12, height rows of Y, then (height + 1) / 2 rows of
    // interleaved U and V, each as wide as the width rounded up to even.
    platform::mf::PictureRows rows() const;
    std::uint64_t packed_size() const { return rows().packed_size(); }
};

// The picture of a sample's buffer, locked the best way the buffer offers: IMF2DBuffer2
// (scan line, pitch and the memory's bounds), IMF2DBuffer (scan line and pitch, checked against
// the picture's contiguous length), or plain Lock (the rows at the layout's default stride within
// the current length). None when the buffer cannot be locked, is too short for the picture, or its unlock
// fails: the camera's reader skips such a frame and reads the next.
std::optional<Bytes> copy_picture(IMFMediaBuffer& buffer, const PictureLayout& layout);

}  // namespace tavrinel::device::camera

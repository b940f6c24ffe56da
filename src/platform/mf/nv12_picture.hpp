#pragma once
// An NV12 picture copied out of a Media Foundation buffer into a tightly packed byte buffer,
// reading only inside the memory the buffer locked.

#include <cstdint>
#include <optional>

#include "core/bytes.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform::mf {

// Bytes of a tightly packed NV12 picture: width x height of luma, then (height + 1) / 2 rows of
// 2 x ((width + 1) / 2) interleaved chroma bytes. An odd height or width has its last chroma row
// or pair shared by the single luma row or column beside it.
std::uint64_t nv12_packed_size(std::uint32_t width, std::uint32_t height);

// The picture of a buffer, packed. A 2-D buffer is read through its signed pitch: with
// IMF2DBuffer2 every row must lie inside the memory the lock hands out; with IMF2DBuffer alone
// its contiguous length must hold the packed picture and the pitch must cover a row. A contiguous
// buffer is read row by row with the magnitude of `stride` (none: the longer of the two planes'
// rows), inside its current length. None when the size is empty, the buffer cannot be locked or
// unlocked, or it is too short.
std::optional<Bytes> copy_nv12_picture(IMFMediaBuffer& buffer, std::uint32_t width, std::uint32_t height,
                                       std::optional<std::int32_t> stride);

}  // namespace tavrinel::platform::mf

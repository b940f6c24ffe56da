#pragma once
// A picture copied out of a Media Foundation buffer into a tightly packed byte buffer, reading
// only inside the memory the buffer locked: the one reader of decoded pictures and camera frames.

#include <array>
#include <cstdint>
#include <optional>

#include "core/bytes.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform::mf {

// The rows of a picture of one or two planes. In the buffer the second plane's rows follow the
// first's at the same pitch; packed, every row is as long as its plane's rows.
class PictureRows {
public:
    // NV12: height rows of width luma bytes, then (height + 1) / 2 rows of 2 x ((width + 1) / 2)
    // interleaved chroma bytes. An odd height or width has its last chroma row or pair shared by
    // the single luma row or column beside it.
    static PictureRows nv12(std::uint32_t width, std::uint32_t height);
    // BGRA (or any 32-bit RGB): height rows of 4 x width bytes.
    static PictureRows bgra(std::uint32_t width, std::uint32_t height);

    std::uint64_t packed_size() const;
    // The longest row of the two planes: what a pitch must at least cover.
    std::uint64_t widest_row() const;

    struct Plane {
        std::uint32_t rows = 0;
        std::uint64_t row_bytes = 0;
    };
    const std::array<Plane, 2>& planes() const& { return planes_; }
    // A copy from a temporary, so that `for (auto& p : layout.rows().planes())` reads live rows.
    std::array<Plane, 2> planes() && { return planes_; }

private:
    PictureRows(Plane first, Plane second) : planes_{first, second} {}
    std::array<Plane, 2> planes_;
};

// Bytes of a tightly packed NV12 picture (PictureRows::nv12).
std::uint64_t nv12_packed_size(std::uint32_t width, std::uint32_t height);

// The picture of a buffer, packed. A 2-D buffer is read through its signed pitch: with
// IMF2DBuffer2 every row must lie inside the memory the lock hands out; with IMF2DBuffer alone
// its contiguous length must hold the packed picture and the pitch must cover a row. A contiguous
// buffer is read row by row at `stride` (the media type's MF_MT_DEFAULT_STRIDE; none: the widest
// row), bottom-up when it is negative, inside its current length. None when the picture is empty, the buffer cannot be locked or
// unlocked, or it is too short.
std::optional<Bytes> copy_picture(IMFMediaBuffer& buffer, const PictureRows& rows, std::optional<std::int32_t> stride);

// copy_picture of an NV12 picture.
std::optional<Bytes> copy_nv12_picture(IMFMediaBuffer& buffer, std::uint32_t width, std::uint32_t height,
                                       std::optional<std::int32_t> stride);

}  // namespace tavrinel::platform::mf

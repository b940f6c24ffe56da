#pragma once
// A picture copied out of a Media Foundation buffer into a tightly packed byte buffer, reading
// only inside the memory the buffer locked: the one reader of decoded pictures and camera frames.

#include <array>
#include <cstdint>
#include <optional>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "platform/failed_call.hpp"
#include "platform/mf_transform.hpp"

namespace tavrinel::platform::mf {

// The rows of a picture of one or two planes, all at the same pitch in the buffer; packed, every
// row is as long as its plane's rows.
class PictureRows {
public:
    // NV12: height rows of width luma bytes, then (height + 1) / 2 rows of 2 x ((width + 1) / 2)
    // interleaved chroma bytes. An odd height or width has its last chroma row or pair shared by
    // the single luma row or column beside it. The chroma rows follow the luma rows.
    static PictureRows nv12(std::uint32_t width, std::uint32_t height);
    // The visible area of an NV12 frame of frame_height rows, whose chroma plane starts after all
    // of them: a decoder's surface, whole macroblocks, shown in part (its display aperture). The
    // area starts at column x and row y; both are even, as 4:2:0 chroma has a row and a column for
    // every two. None when the area is not inside the frame's rows or starts at an odd place.
    static std::optional<PictureRows> nv12_area(std::uint32_t frame_height, std::uint32_t x, std::uint32_t y,
                                                std::uint32_t width, std::uint32_t height);
    // BGRA (or any 32-bit RGB): height rows of 4 x width bytes.
    static PictureRows bgra(std::uint32_t width, std::uint32_t height);

    std::uint64_t packed_size() const;
    // The furthest a plane's rows reach into a buffer row: what a pitch must at least cover.
    std::uint64_t widest_row() const;

    struct Plane {
        std::uint32_t rows = 0;
        std::uint64_t row_bytes = 0;
        std::uint64_t first_row = 0;  // buffer row of the plane's first row
        std::uint64_t column = 0;     // bytes into each buffer row where the plane's rows start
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
// row), bottom-up when it is negative, inside its current length. Otherwise the call that failed:
// a lock or unlock with its code, a lock that handed out no memory (E_POINTER) or too little for
// the picture (MF_E_BUFFERTOOSMALL); E_INVALIDARG at "empty picture" for a picture of no bytes.
// The buffer is unlocked whenever it was locked.
Result<Bytes, FailedCall> copy_picture(IMFMediaBuffer& buffer, const PictureRows& rows,
                                       std::optional<std::int32_t> stride);

}  // namespace tavrinel::platform::mf

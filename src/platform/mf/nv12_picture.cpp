#include "platform/mf/nv12_picture.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/com_ptr.hpp"

namespace tavrinel::platform::mf {

namespace {

__extension__ typedef __int128 Int128;

// The rows of the two planes: where each begins relative to the first scan line, how many rows
// and how many bytes of each row are read. Both planes step by the same pitch.
struct Nv12Rows {
    std::uint32_t luma_rows = 0;
    std::uint64_t luma_bytes = 0;
    std::uint32_t chroma_rows = 0;
    std::uint64_t chroma_bytes = 0;

    Nv12Rows(std::uint32_t width, std::uint32_t height)
        : luma_rows(height),
          luma_bytes(width),
          chroma_rows(height / 2 + height % 2),
          chroma_bytes(2 * (std::uint64_t{width} / 2 + width % 2)) {}

    // Offsets of the lowest and the highest byte read, from the first scan line, for a pitch.
    std::pair<Int128, Int128> extent(Int128 pitch) const {
        const Int128 last_luma = static_cast<Int128>(luma_rows - 1) * pitch;
        const Int128 chroma_start = static_cast<Int128>(luma_rows) * pitch;
        const Int128 last_chroma = chroma_start + static_cast<Int128>(chroma_rows - 1) * pitch;
        const Int128 lowest = std::min({Int128{0}, last_luma, chroma_start, last_chroma});
        const Int128 highest = std::max({static_cast<Int128>(luma_bytes), last_luma + static_cast<Int128>(luma_bytes),
                                         last_chroma + static_cast<Int128>(chroma_bytes)});
        return {lowest, highest};
    }

    std::uint64_t packed_size() const { return luma_bytes * luma_rows + chroma_bytes * chroma_rows; }

    bool pitch_covers_rows(Int128 pitch) const {
        const Int128 magnitude = pitch < 0 ? -pitch : pitch;
        return magnitude >= static_cast<Int128>(std::max(luma_bytes, chroma_bytes));
    }

    // Whether every byte read lies inside [base, base + length) with scanline0 inside the memory.
    bool fits(const std::uint8_t* scanline0, Int128 pitch, const std::uint8_t* base, std::uint64_t length) const {
        if (!pitch_covers_rows(pitch)) return false;
        const auto start = reinterpret_cast<std::uintptr_t>(base);
        const auto top = reinterpret_cast<std::uintptr_t>(scanline0);
        if (top < start) return false;
        const Int128 offset = static_cast<Int128>(top - start);
        const auto [lowest, highest] = extent(pitch);
        return offset + lowest >= 0 && offset + highest <= static_cast<Int128>(length);
    }

    Bytes pack(const std::uint8_t* scanline0, Int128 pitch) const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(packed_size()));
        std::uint8_t* to = out.data();
        for (std::uint32_t r = 0; r < luma_rows; ++r, to += luma_bytes) {
            std::memcpy(to, scanline0 + static_cast<std::ptrdiff_t>(r * pitch), static_cast<std::size_t>(luma_bytes));
        }
        const std::uint8_t* chroma = scanline0 + static_cast<std::ptrdiff_t>(luma_rows * pitch);
        for (std::uint32_t r = 0; r < chroma_rows; ++r, to += chroma_bytes) {
            std::memcpy(to, chroma + static_cast<std::ptrdiff_t>(r * pitch), static_cast<std::size_t>(chroma_bytes));
        }
        return Bytes::adopt(std::move(out));
    }
};

std::optional<Bytes> copy_2d(IMFMediaBuffer& buffer, const Nv12Rows& rows) {
    const auto held = ComPtr<IMFMediaBuffer>::retain(&buffer);
    ComPtr<IMF2DBuffer2> bounded = held.query<IMF2DBuffer2>(IID_IMF2DBuffer2);
    ComPtr<IMF2DBuffer> two_d = held.query<IMF2DBuffer>(IID_IMF2DBuffer);
    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    std::optional<Bytes> picture;
    if (bounded) {
        // Every row read must lie inside the memory the lock hands out.
        BYTE* start = nullptr;
        DWORD length = 0;
        if (FAILED(bounded->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, &length))) {
            return std::nullopt;
        }
        if (scanline0 != nullptr && start != nullptr && rows.fits(scanline0, pitch, start, length)) {
            picture = rows.pack(scanline0, pitch);
        }
    } else {
        // Without the memory's bounds, the buffer's contiguous length must hold the picture and
        // the pitch must cover a row.
        DWORD contiguous = 0;
        if (FAILED(two_d->GetContiguousLength(&contiguous))) return std::nullopt;
        if (FAILED(two_d->Lock2D(&scanline0, &pitch))) return std::nullopt;
        if (scanline0 != nullptr && contiguous >= rows.packed_size() && rows.pitch_covers_rows(pitch)) {
            picture = rows.pack(scanline0, pitch);
        }
    }
    if (FAILED(two_d->Unlock2D())) return std::nullopt;
    return picture;
}

std::optional<Bytes> copy_contiguous(IMFMediaBuffer& buffer, const Nv12Rows& rows, std::int32_t stride) {
    BYTE* data = nullptr;
    DWORD max_length = 0;
    DWORD current = 0;
    if (FAILED(buffer.Lock(&data, &max_length, &current))) return std::nullopt;
    std::optional<Bytes> picture;
    // A bottom-up stride describes the same rows read the other way; contiguous NV12 is read
    // top-down with its magnitude.
    const Int128 pitch = stride < 0 ? -static_cast<Int128>(stride) : static_cast<Int128>(stride);
    if (data != nullptr && rows.fits(data, pitch, data, current)) picture = rows.pack(data, pitch);
    if (FAILED(buffer.Unlock())) return std::nullopt;
    return picture;
}

}  // namespace

std::uint64_t nv12_packed_size(std::uint32_t width, std::uint32_t height) {
    return Nv12Rows(width, height).packed_size();
}

std::optional<Bytes> copy_nv12_picture(IMFMediaBuffer& buffer, std::uint32_t width, std::uint32_t height,
                                       std::optional<std::int32_t> stride) {
    if (width == 0 || height == 0) return std::nullopt;
    const Nv12Rows rows(width, height);
    const auto held = ComPtr<IMFMediaBuffer>::retain(&buffer);
    if (held.query<IMF2DBuffer>(IID_IMF2DBuffer)) return copy_2d(buffer, rows);
    // Without a stated stride, rows are as long as the longer of the two planes' rows.
    const std::uint64_t tight = std::max(rows.luma_bytes, rows.chroma_bytes);
    const auto fallback = static_cast<std::int32_t>(std::min<std::uint64_t>(tight, std::numeric_limits<std::int32_t>::max()));
    return copy_contiguous(buffer, rows, stride.value_or(fallback));
}

}  // namespace tavrinel::platform::mf

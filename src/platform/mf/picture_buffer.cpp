#include "platform/mf/picture_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/com_ptr.hpp"
#include "core/wide.hpp"

namespace tavrinel::platform::mf {

namespace {

Int128 magnitude(Int128 pitch) { return pitch < 0 ? -pitch : pitch; }

// Offsets of the lowest and the highest byte read, from the first scan line, for a pitch.
std::pair<Int128, Int128> extent(const PictureRows& rows, Int128 pitch) {
    Int128 lowest = 0;
    Int128 highest = 0;
    for (const PictureRows::Plane& plane : rows.planes()) {
        if (plane.rows == 0) continue;
        const Int128 first_row = plane.first_row;
        const Int128 column = plane.column;
        const Int128 top = first_row * pitch + column;
        const Int128 bottom = (first_row + plane.rows - 1) * pitch + column;
        lowest = std::min({lowest, top, bottom});
        highest = std::max({highest, top + static_cast<Int128>(plane.row_bytes),
                            bottom + static_cast<Int128>(plane.row_bytes)});
    }
    return {lowest, highest};
}

bool pitch_covers_rows(const PictureRows& rows, Int128 pitch) {
    return magnitude(pitch) >= static_cast<Int128>(rows.widest_row());
}

// Whether every byte read lies inside [base, base + length) with scanline0 inside the memory.
bool fits(const PictureRows& rows, const std::uint8_t* scanline0, Int128 pitch, const std::uint8_t* base,
          std::uint64_t length) {
    if (!pitch_covers_rows(rows, pitch)) return false;
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    const auto top = reinterpret_cast<std::uintptr_t>(scanline0);
    if (top < start) return false;
    const Int128 offset = static_cast<Int128>(top - start);
    const auto [lowest, highest] = extent(rows, pitch);
    return offset + lowest >= 0 && offset + highest <= static_cast<Int128>(length);
}

Bytes pack(const PictureRows& rows, const std::uint8_t* scanline0, Int128 pitch) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rows.packed_size()));
    std::uint8_t* to = out.data();
    for (const PictureRows::Plane& plane : rows.planes()) {
        Int128 row = plane.first_row;
        for (std::uint32_t r = 0; r < plane.rows; ++r, ++row, to += plane.row_bytes) {
            const Int128 from = row * pitch + static_cast<Int128>(plane.column);
            std::memcpy(to, scanline0 + static_cast<std::ptrdiff_t>(from), static_cast<std::size_t>(plane.row_bytes));
        }
    }
    return Bytes::adopt(std::move(out));
}

Result<Bytes, FailedCall> copy_2d(IMFMediaBuffer& buffer, const PictureRows& rows) {
    const auto held = ComPtr<IMFMediaBuffer>::retain(&buffer);
    ComPtr<IMF2DBuffer2> bounded = held.query<IMF2DBuffer2>(IID_IMF2DBuffer2);
    ComPtr<IMF2DBuffer> two_d = held.query<IMF2DBuffer>(IID_IMF2DBuffer);
    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    Result<Bytes, FailedCall> picture = Err(FailedCall{});
    if (bounded) {
        // Every row read must lie inside the memory the lock hands out.
        constexpr std::string_view kLock = "IMF2DBuffer2::Lock2DSize";
        BYTE* start = nullptr;
        DWORD length = 0;
        if (const HRESULT hr = bounded->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, &length);
            FAILED(hr)) {
            return Err(FailedCall{hr, kLock});
        }
        if (scanline0 == nullptr || start == nullptr) picture = Err(FailedCall{E_POINTER, kLock});
        else if (!fits(rows, scanline0, pitch, start, length)) picture = Err(FailedCall{MF_E_BUFFERTOOSMALL, kLock});
        else picture = pack(rows, scanline0, pitch);
    } else {
        // Without the memory's bounds, the buffer's contiguous length must hold the packed
        // picture and the pitch must cover a row.
        constexpr std::string_view kLock = "IMF2DBuffer::Lock2D";
        DWORD contiguous = 0;
        if (const HRESULT hr = two_d->GetContiguousLength(&contiguous); FAILED(hr)) {
            return Err(FailedCall{hr, "IMF2DBuffer::GetContiguousLength"});
        }
        if (const HRESULT hr = two_d->Lock2D(&scanline0, &pitch); FAILED(hr)) return Err(FailedCall{hr, kLock});
        if (scanline0 == nullptr) picture = Err(FailedCall{E_POINTER, kLock});
        else if (contiguous < rows.packed_size() || !pitch_covers_rows(rows, pitch)) {
            picture = Err(FailedCall{MF_E_BUFFERTOOSMALL, kLock});
        } else {
            picture = pack(rows, scanline0, pitch);
        }
    }
    // Unlocked whatever the lock gave; a failed unlock fails the copy.
    if (const HRESULT hr = two_d->Unlock2D(); FAILED(hr) && picture.ok()) {
        return Err(FailedCall{hr, "IMF2DBuffer::Unlock2D"});
    }
    return picture;
}

Result<Bytes, FailedCall> copy_contiguous(IMFMediaBuffer& buffer, const PictureRows& rows, std::int32_t stride) {
    constexpr std::string_view kLock = "IMFMediaBuffer::Lock";
    BYTE* data = nullptr;
    DWORD max_length = 0;
    DWORD current = 0;
    if (const HRESULT hr = buffer.Lock(&data, &max_length, &current); FAILED(hr)) return Err(FailedCall{hr, kLock});
    Result<Bytes, FailedCall> picture = Err(FailedCall{MF_E_BUFFERTOOSMALL, kLock});
    // A negative stride is a bottom-up picture: its top row is the last one in memory.
    Int128 rows_in_memory = 0;
    for (const PictureRows::Plane& plane : rows.planes()) rows_in_memory += plane.rows;
    const std::uint8_t* top = data;
    if (data != nullptr && stride < 0 && rows_in_memory > 0) {
        const Int128 offset = (rows_in_memory - 1) * magnitude(stride);
        if (offset > static_cast<Int128>(current)) top = nullptr;
        else top = data + static_cast<std::ptrdiff_t>(offset);
    }
    if (data == nullptr) picture = Err(FailedCall{E_POINTER, kLock});
    else if (top != nullptr && fits(rows, top, stride, data, current)) picture = pack(rows, top, stride);
    if (const HRESULT hr = buffer.Unlock(); FAILED(hr) && picture.ok()) {
        return Err(FailedCall{hr, "IMFMediaBuffer::Unlock"});
    }
    return picture;
}

}  // namespace

PictureRows PictureRows::nv12(std::uint32_t width, std::uint32_t height) {
    return *nv12_area(height, 0, 0, width, height);
}

std::optional<PictureRows> PictureRows::nv12_area(std::uint32_t frame_height, std::uint32_t x, std::uint32_t y,
                                                  std::uint32_t width, std::uint32_t height) {
    if (x % 2 != 0 || y % 2 != 0 || std::uint64_t{y} + height > frame_height) return std::nullopt;
    const Plane luma{height, width, y, x};
    const Plane chroma{height / 2 + height % 2, 2 * (std::uint64_t{width} / 2 + width % 2),
                       std::uint64_t{frame_height} + y / 2, x};
    return PictureRows(luma, chroma);
}

PictureRows PictureRows::bgra(std::uint32_t width, std::uint32_t height) {
    return PictureRows({height, 4 * std::uint64_t{width}, 0, 0}, {});
}

std::uint64_t PictureRows::packed_size() const {
    std::uint64_t size = 0;
    for (const Plane& plane : planes_) size += plane.row_bytes * plane.rows;
    return size;
}

std::uint64_t PictureRows::widest_row() const {
    return std::max(planes_[0].column + planes_[0].row_bytes, planes_[1].column + planes_[1].row_bytes);
}

std::uint64_t nv12_packed_size(std::uint32_t width, std::uint32_t height) {
    return PictureRows::nv12(width, height).packed_size();
}

Result<Bytes, FailedCall> copy_picture(IMFMediaBuffer& buffer, const PictureRows& rows,
                                       std::optional<std::int32_t> stride) {
    if (rows.packed_size() == 0) return Err(FailedCall{E_INVALIDARG, "empty picture"});
    const auto held = ComPtr<IMFMediaBuffer>::retain(&buffer);
    if (held.query<IMF2DBuffer>(IID_IMF2DBuffer)) return copy_2d(buffer, rows);
    const std::uint64_t widest = rows.widest_row();
    const auto fallback = static_cast<std::int32_t>(std::min<std::uint64_t>(widest, std::numeric_limits<std::int32_t>::max()));
    return copy_contiguous(buffer, rows, stride.value_or(fallback));
}

}  // namespace tavrinel::platform::mf

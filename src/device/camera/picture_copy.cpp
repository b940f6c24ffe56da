#include "device/camera/picture_copy.hpp"

#include <cstring>
#include <vector>

#include "platform/com_ptr.hpp"

namespace tavrinel::device::camera {

using platform::ComPtr;

namespace {

__extension__ typedef __int128 Int128;

// The packed picture's allocation, or none when its size does not fit in memory's range.
std::optional<std::vector<std::uint8_t>> packed_storage(const PictureLayout& layout) {
    const Int128 size = static_cast<Int128>(layout.row_bytes()) * layout.rows();
    if (size > static_cast<Int128>(PTRDIFF_MAX)) return std::nullopt;
    return std::vector<std::uint8_t>(static_cast<std::size_t>(size));
}

}  // namespace

std::uint64_t PictureLayout::row_bytes() const {
    return format == PixelFormat::Bgra ? std::uint64_t{width} * 4 : std::uint64_t{width};
}

std::uint64_t PictureLayout::rows() const {
    return format == PixelFormat::Nv12 ? std::uint64_t{height} + height / 2 : std::uint64_t{height};
}

std::optional<Bytes> pack_rows(const std::uint8_t* scanline0, std::int64_t pitch,
                               std::optional<std::span<const std::uint8_t>> bounds,
                               const PictureLayout& layout) {
    const std::uint64_t row_bytes = layout.row_bytes();
    const std::uint64_t rows = layout.rows();
    if (scanline0 == nullptr || row_bytes == 0 || rows == 0) return std::nullopt;
    const Int128 stride = pitch;
    if ((stride < 0 ? -stride : stride) < static_cast<Int128>(row_bytes)) return std::nullopt;
    if (bounds) {
        // Offsets from the start of the locked memory, of the first and the last row.
        const auto start = reinterpret_cast<std::uintptr_t>(bounds->data());
        const auto top = reinterpret_cast<std::uintptr_t>(scanline0);
        if (top < start) return std::nullopt;
        const Int128 first = static_cast<Int128>(top - start);
        const Int128 last = first + static_cast<Int128>(rows - 1) * stride;
        const Int128 lowest = std::min(first, last);
        const Int128 highest = std::max(first, last);
        if (lowest < 0 || highest + static_cast<Int128>(row_bytes) > static_cast<Int128>(bounds->size())) {
            return std::nullopt;
        }
    }
    auto packed = packed_storage(layout);
    if (!packed) return std::nullopt;
    std::uint8_t* out = packed->data();
    for (std::uint64_t r = 0; r < rows; ++r) {
        const std::uint8_t* row = scanline0 + static_cast<std::ptrdiff_t>(static_cast<Int128>(r) * stride);
        std::memcpy(out + r * row_bytes, row, static_cast<std::size_t>(row_bytes));
    }
    return Bytes::adopt(std::move(*packed));
}

std::optional<Bytes> copy_picture(IMFMediaBuffer& buffer, const PictureLayout& layout) {
    if (auto two_d = ComPtr<IMFMediaBuffer>::retain(&buffer).query<IMF2DBuffer2>(IID_IMF2DBuffer2)) {
        BYTE* scanline0 = nullptr;
        LONG pitch = 0;
        BYTE* start = nullptr;
        DWORD length = 0;
        if (FAILED(two_d->Lock2DSize(MF2DBuffer_LockFlags_Read, &scanline0, &pitch, &start, &length))) {
            return std::nullopt;
        }
        std::optional<Bytes> picture;
        if (start != nullptr) picture = pack_rows(scanline0, pitch, std::span<const std::uint8_t>(start, length), layout);
        if (FAILED(two_d->Unlock2D())) return std::nullopt;
        return picture;
    }
    if (auto two_d = ComPtr<IMFMediaBuffer>::retain(&buffer).query<IMF2DBuffer>(IID_IMF2DBuffer)) {
        // Without the memory's bounds, the pitch and the picture's contiguous length are all
        // there is to check.
        DWORD contiguous = 0;
        if (FAILED(two_d->GetContiguousLength(&contiguous)) || contiguous < layout.packed_size()) {
            return std::nullopt;
        }
        BYTE* scanline0 = nullptr;
        LONG pitch = 0;
        if (FAILED(two_d->Lock2D(&scanline0, &pitch))) return std::nullopt;
        std::optional<Bytes> picture = pack_rows(scanline0, pitch, std::nullopt, layout);
        if (FAILED(two_d->Unlock2D())) return std::nullopt;
        return picture;
    }
    BYTE* data = nullptr;
    DWORD max_length = 0;
    DWORD current = 0;
    if (FAILED(buffer.Lock(&data, &max_length, &current))) return std::nullopt;
    std::optional<Bytes> picture;
    if (data != nullptr && current >= layout.packed_size()) {
        // A contiguous picture is packed: its rows follow one another.
        picture = pack_rows(data, static_cast<std::int64_t>(layout.row_bytes()),
                            std::span<const std::uint8_t>(data, current), layout);
    }
    if (FAILED(buffer.Unlock())) return std::nullopt;
    return picture;
}

}  // namespace tavrinel::device::camera

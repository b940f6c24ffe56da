#include "encoder/d3d12/encode_metadata.hpp"

#include <cstring>

#include "codec/av1/obu.hpp"

namespace tavrinel::encoder::d3d12 {

namespace {

// A little-endian 64-bit word of the metadata; none past its end.
std::optional<std::uint64_t> word_at(std::span<const std::uint8_t> metadata, std::size_t offset) {
    if (metadata.size() < offset + 8) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{metadata[offset + i]} << (8 * i);
    return value;
}

// Whether [start + begin, start + end) lies inside a buffer of `size` bytes, without overflow.
bool inside(std::uint64_t start, std::uint64_t begin, std::uint64_t end, std::uint64_t size) {
    return start <= size && begin <= end && end <= size - start;
}

constexpr std::uint8_t kObuFrameHeader = 0x32;  // type 6 (OBU_FRAME), obu_has_size_field

}  // namespace

std::optional<BitstreamRange> h26x_bitstream(std::span<const std::uint8_t> metadata, std::uint64_t start_offset,
                                             std::uint64_t buffer_size) {
    const auto flags = word_at(metadata, kMetadataErrorFlags);
    const auto written = word_at(metadata, kMetadataWrittenBytes);
    if (!flags || !written || *flags != 0 || *written == 0) return std::nullopt;
    if (!inside(start_offset, 0, *written, buffer_size)) return std::nullopt;
    return BitstreamRange{start_offset, *written};
}

std::optional<BitstreamRange> av1_tile_bytes(std::span<const std::uint8_t> metadata, std::uint64_t start_offset,
                                             std::uint64_t buffer_size) {
    const auto flags = word_at(metadata, kMetadataErrorFlags);
    const auto count = word_at(metadata, kMetadataSubregionCount);
    const auto end = word_at(metadata, kMetadataFirstSubregionSize);
    const auto begin = word_at(metadata, kMetadataFirstSubregionStart);
    if (!flags || !count || !end || !begin || *flags != 0 || *count != 1 || *end <= *begin) return std::nullopt;
    if (!inside(start_offset, *begin, *end, buffer_size)) return std::nullopt;
    return BitstreamRange{start_offset + *begin, *end - *begin};
}

std::vector<std::uint8_t> av1_frame_obu(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> frame_header,
                                        std::span<const std::uint8_t> tiles) {
    std::vector<std::uint8_t> out(prefix.begin(), prefix.end());
    out.push_back(kObuFrameHeader);
    codec::av1::write_leb128(out, std::uint64_t{frame_header.size()} + tiles.size());
    out.insert(out.end(), frame_header.begin(), frame_header.end());
    out.insert(out.end(), tiles.begin(), tiles.end());
    return out;
}

}  // namespace tavrinel::encoder::d3d12

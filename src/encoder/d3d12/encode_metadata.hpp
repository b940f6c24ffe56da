#pragma once
// What the Direct3D 12 encoder reads back after a frame: the resolved metadata (the driver's
// D3D12_VIDEO_ENCODER_OUTPUT_METADATA, then one D3D12_VIDEO_ENCODER_FRAME_SUBREGION_METADATA per
// subregion) checked against the bitstream buffer before a byte of the bitstream is touched, the
// AV1 values reported after the encode, and the OBU that wraps an AV1 frame.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/av1/av1_frame_header.hpp"

namespace tavrinel::encoder::d3d12 {

// Byte offsets inside the resolved metadata buffer (pinned to the structures where they are
// declared).
inline constexpr std::size_t kMetadataErrorFlags = 0;
inline constexpr std::size_t kMetadataWrittenBytes = 56;
inline constexpr std::size_t kMetadataSubregionCount = 64;
inline constexpr std::size_t kMetadataFirstSubregionSize = 72;
inline constexpr std::size_t kMetadataFirstSubregionStart = 80;
// The metadata of a frame with one subregion ends after its 24-byte subregion record; for AV1 the
// tile layout and the post-encode values follow.
inline constexpr std::size_t kResolvedMetadataBytes = 96;
inline constexpr std::size_t kMetadataAv1Tiles = kResolvedMetadataBytes;
inline constexpr std::size_t kMetadataAv1PostEncode = kMetadataAv1Tiles + 1048;
inline constexpr std::size_t kResolvedAv1MetadataBytes = kMetadataAv1PostEncode + 1216;

// The bytes of the bitstream buffer that hold a frame: [offset, offset + size).
struct BitstreamRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    friend bool operator==(const BitstreamRange&, const BitstreamRange&) = default;
};

// H.264 and HEVC: the written bytes after the start offset. None when the driver reports an
// error, wrote nothing, or claims more than the buffer holds from the start offset on.
std::optional<BitstreamRange> h26x_bitstream(std::span<const std::uint8_t> metadata, std::uint64_t start_offset,
                                             std::uint64_t buffer_size);

// AV1: the tile group of the one subregion. None on an error flag, a subregion count other than
// 1, a subregion that does not end after it starts, or one past the buffer's end.
std::optional<BitstreamRange> av1_tile_bytes(std::span<const std::uint8_t> metadata, std::uint64_t start_offset,
                                             std::uint64_t buffer_size);

// AV1: the frame header values the driver settled while encoding (quantiser, loop filter, CDEF
// and their deltas) over `asked`, which holds the rest. None unless the frame is one tile, without
// segmentation, every value fits its syntax element, and the frame is coded lossless exactly when
// the transform mode asked for is ONLY_4X4.
std::optional<codec::av1::Av1FrameHeader> av1_post_encode_header(std::span<const std::uint8_t> metadata,
                                                                 const codec::av1::Av1FrameHeader& asked);

// One OBU_FRAME with its size field: the frame header, then the tile group, after `prefix`.
std::vector<std::uint8_t> av1_frame_obu(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> frame_header,
                                        std::span<const std::uint8_t> tiles);

}  // namespace tavrinel::encoder::d3d12

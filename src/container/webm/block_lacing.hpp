#pragma once
// Splitting the data of a SimpleBlock or Block into its frames: the block header (track number,
// relative timecode, flags) and, for a laced block, the lace sizes (Xiph, fixed-size or EBML).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.hpp"

namespace tavrinel::container::webm {

// Where one frame lies within the block data.
struct LaceFrame {
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct BlockHeader {
    std::uint64_t track_number = 0;
    std::int16_t relative_timecode = 0;
    std::uint8_t flags = 0;  // 0x80 keyframe (SimpleBlock); bits 1-2 the lacing
};

// The block header and the frames' places within `data`, written into `frames` (cleared first,
// so the caller can keep one vector for every block); none when the block cannot be split.
std::optional<BlockHeader> read_block_layout(std::span<const std::uint8_t> data,
                                             std::vector<LaceFrame>& frames);

struct ParsedBlock {
    std::uint64_t track_number = 0;
    std::int64_t timecode = 0;  // Cluster timecode + relative timecode, saturating
    std::uint8_t flags = 0;
    std::vector<Bytes> frames;  // each in a buffer of its own
};

// The block split and its frames copied out; none when it cannot be split.
std::optional<ParsedBlock> parse_block_lacing(std::span<const std::uint8_t> data,
                                              std::int64_t cluster_timecode);

// base + relative, held at the limits of the signed 64-bit range.
std::int64_t block_timecode(std::int64_t base, std::int16_t relative);

}  // namespace tavrinel::container::webm

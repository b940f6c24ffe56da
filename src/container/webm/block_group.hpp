#pragma once
// The BlockGroup being read: its Block, BlockDuration and whether a ReferenceBlock was seen,
// gathered until the group ends.

#include <cstdint>
#include <optional>
#include <span>

#include "container/webm/block_frames.hpp"
#include "core/bytes.hpp"

namespace tavrinel::container::webm {

class BlockGroup {
public:
    // A BlockGroup starts: what a previous one gathered is dropped.
    void begin();
    bool active() const { return active_; }

    // A Block replaces the pending one only when it can be split.
    void read_block(Bytes block, std::int64_t cluster_timecode);
    // BlockDuration and ReferenceBlock; other elements are ignored.
    void read_field(std::uint32_t element, std::span<const std::uint8_t> data);

    // The group ends: its pending Block, with the group's timing, goes to `out`; false, leaving
    // `out` alone, when it had none.
    bool end(BlockFrames& out);

private:
    bool active_ = false;
    BlockFrames block_;
    bool has_block_ = false;
    std::optional<std::uint64_t> duration_;
    bool reference_seen_ = false;
};

}  // namespace tavrinel::container::webm

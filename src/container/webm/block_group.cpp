/*
 * Gathers the parts of one group between begin() and end(), and outside that span the reads do
 * nothing. Duration and references are kept apart from the block because they may arrive before or
 * after it. end() therefore applies them with mark() just before handing the block over.
 */
#include "container/webm/block_group.hpp"

#include <utility>

#include "container/webm/ebml_ids.hpp"
#include "container/webm/ebml_reader.hpp"

namespace tavrinel::container::webm {

void BlockGroup::begin() {
    active_ = true;
    block_.clear();
    has_block_ = false;
    duration_.reset();
    reference_seen_ = false;
}

void BlockGroup::read_block(Bytes block, std::int64_t cluster_timecode) {
    if (!active_) return;
    BlockFrames candidate;
    if (!candidate.load(std::move(block), cluster_timecode)) return;
    // Loading into a candidate first keeps an earlier good block when this one fails, since a
    // failed load() empties its object.
    std::swap(block_, candidate);
    has_block_ = true;
}

void BlockGroup::read_field(std::uint32_t element, std::span<const std::uint8_t> data) {
    if (!active_) return;
    if (element == id::kBlockDuration) duration_ = read_unsigned(data);
    if (element == id::kReferenceBlock) reference_seen_ = true;
}

bool BlockGroup::end(BlockFrames& out) {
    const bool had_block = active_ && has_block_;
    if (had_block) {
        block_.mark(duration_, !reference_seen_);
        std::swap(out, block_);
    }
    active_ = false;
    has_block_ = false;
    // After the swap this holds what `out` had before, so clearing it drops those old frames.
    block_.clear();
    return had_block;
}

}  // namespace tavrinel::container::webm

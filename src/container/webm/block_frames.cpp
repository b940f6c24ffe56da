/*
 * Parses a block's layout once, then cuts a packet from the stored bytes on each take(). load()
 * sets the state that the packets of one block share: timecode, duration and keyframe flag. mark()
 * may overwrite the last two, so it has to run after load() and before the first take().
 */
#include "container/webm/block_frames.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/fault.hpp"

namespace tavrinel::container::webm {

bool BlockFrames::load(Bytes block, std::int64_t cluster_timecode) {
    next_ = 0;
    const auto header = read_block_layout(block.span(), frames_);
    if (!header) {
        clear();
        return false;
    }
    // Moved only after the layout was read from its span; the frames hold offsets, not pointers,
    // so they stay valid for the moved bytes.
    block_ = std::move(block);
    header_ = *header;
    timecode_ = block_timecode(cluster_timecode, header->relative_timecode);
    duration_ = 0;
    keyframe_ = (header->flags & 0x80) != 0;
    return true;
}

void BlockFrames::mark(std::optional<std::uint64_t> duration, bool keyframe) {
    // BlockDuration is unsigned; a value past the signed range is held at its top rather than
    // wrapped to a negative duration.
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    duration_ = static_cast<std::int64_t>(std::min(duration.value_or(0), kMax));
    keyframe_ = keyframe;
}

void BlockFrames::clear() {
    block_ = {};
    frames_.clear();
    next_ = 0;
}

MediaPacket BlockFrames::take(std::uint32_t stream_id) {
    TAV_CHECK(pending());
    const LaceFrame frame = frames_[next_++];
    MediaPacket packet;
    packet.payload = block_.slice(frame.offset, frame.size);
    packet.pts = timecode_;
    packet.dts = timecode_;
    packet.duration = duration_;
    packet.stream_id = stream_id;
    packet.keyframe = keyframe_;
    // After the last frame the block's bytes are let go at once, not at the next load().
    if (!pending()) block_ = {};
    return packet;
}

}  // namespace tavrinel::container::webm

#pragma once
// One SimpleBlock or Block split into its frames and handed out a frame at a time: a block laced
// with hundreds of frames costs its bytes and its layout, never a packet per frame up front.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "container/webm/block_lacing.hpp"
#include "core/bytes.hpp"
#include "core/media_packet.hpp"

namespace tavrinel::container::webm {

class BlockFrames {
public:
    // Splits the block, replacing what was held; false, holding nothing, when it cannot be split.
    // Its frames are keyframes by the block's flag and have no duration until mark() says else.
    bool load(Bytes block, std::int64_t cluster_timecode);
    // A BlockGroup's timing: its BlockDuration, and whether no ReferenceBlock was seen.
    void mark(std::optional<std::uint64_t> duration, bool keyframe);
    void clear();

    // A frame is left to hand out.
    bool pending() const { return next_ < frames_.size(); }
    std::uint64_t track_number() const { return header_.track_number; }
    // The next frame as a packet of `stream_id`; only while pending().
    MediaPacket take(std::uint32_t stream_id);

private:
    Bytes block_;
    BlockHeader header_;
    std::int64_t timecode_ = 0;
    std::int64_t duration_ = 0;
    bool keyframe_ = false;
    std::vector<LaceFrame> frames_;  // kept across blocks so splitting one allocates nothing
    std::size_t next_ = 0;
};

}  // namespace tavrinel::container::webm

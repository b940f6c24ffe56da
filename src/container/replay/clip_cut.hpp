#pragma once
// Cutting a clip of the last N milliseconds from a replay ring: it starts at a keyframe of the
// anchor stream, merges the packets of every stream in decode order and rebases their times so
// the keyframe decodes at 0. The cost follows the clip's length, not the ring's: the anchor and
// each stream's start are found by binary search.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/replay/replay_clip.hpp"
#include "container/replay/replay_ring.hpp"

namespace tavrinel::container::replay {

// The latest anchor at or before newest - window_ms, or the oldest when none is; none when the
// ring has kept no packet or holds no anchor.
std::optional<KeyframeAnchor> clip_anchor(const ReplayRing& ring, std::uint64_t window_ms);

// Per stream, in registration order, the index of its first packet in a clip starting at anchor:
// the anchor stream from the keyframe's dts on, the others from the keyframe's presentation time.
std::vector<std::size_t> clip_starts(const ReplayRing& ring, const KeyframeAnchor& anchor);

// The clip's packets: the streams from their starts merged by decode time (equal times: the
// stream registered first), anchor-stream pictures shown before the keyframe left out, times
// rebased by the keyframe's decode time. Payloads are shared, never copied.
std::vector<ReplayPacket> merge_clip(const ReplayRing& ring, const KeyframeAnchor& anchor,
                                     std::span<const std::size_t> starts);

// The whole cut; none when there is nothing to cut. The ring is not changed.
std::optional<ReplayClip> cut_clip(const ReplayRing& ring, std::uint64_t window_ms);

}  // namespace tavrinel::container::replay

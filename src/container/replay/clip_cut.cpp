/*
 * Cuts a clip from the ring in steps: choose a keyframe, find where each stream starts, then merge
 * the streams by decode time while shifting their times so that the keyframe decodes at 0. Stream
 * 0 is the anchor stream and is searched in its own ticks, while the others are compared in
 * nanoseconds because their time bases may differ. The start positions and the merge cursors refer
 * into the ring, so it must not change between the steps.
 */
#include "container/replay/clip_cut.hpp"

#include <algorithm>
#include <iterator>

#include "core/fault.hpp"

namespace tavrinel::container::replay {

namespace {

// One stream's side of the merge: where it stands, where it ends, the decode time of the packet
// it stands at, and what its times are rebased by.
struct MergeCursor {
    const ReplayStream* stream;
    std::size_t position;
    Int128 key;
    std::int64_t offset;

    bool done() const { return position >= stream->packets.size(); }
    const ReplayPacket& current() const { return stream->packets[position]; }
    void refresh_key() {
        // A finished cursor keeps its old key, which is why next_cursor asks done() before
        // comparing.
        if (!done()) key = stream->ns(current().packet.dts);
    }
};

// The anchor stream is rebased in its own ticks; every other stream by the keyframe's decode
// time expressed in that stream's ticks, rounded to nearest.
std::vector<MergeCursor> make_cursors(const ReplayRing& ring, const KeyframeAnchor& anchor,
                                      std::span<const std::size_t> starts) {
    const std::vector<ReplayStream>& streams = ring.streams();
    TAV_CHECK(starts.size() == streams.size());
    const Int128 anchor_ns = ring.anchor_stream().ns(anchor.dts);
    std::vector<MergeCursor> cursors;
    cursors.reserve(streams.size());
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const ReplayStream& stream = streams[i];
        // A keyframe at tick 90000 of a 1/90000 time base lies at 1 s, so a stream in 1/48000 is
        // shifted by 48000.
        const std::int64_t offset =
            i == 0 ? anchor.dts : ns_to_ts(anchor_ns, stream.time_base.num, stream.time_base.den);
        cursors.push_back({&stream, starts[i], 0, offset});
        cursors.back().refresh_key();
    }
    return cursors;
}

// The cursor with the smallest decode time; a later stream wins only when strictly smaller.
MergeCursor* next_cursor(std::vector<MergeCursor>& cursors) {
    MergeCursor* best = nullptr;
    for (MergeCursor& cursor : cursors) {
        // With all cursors done the result stays null, which ends the merge loop.
        if (!cursor.done() && (best == nullptr || cursor.key < best->key)) best = &cursor;
    }
    return best;
}

ReplayPacket rebased(const ReplayPacket& held, std::int64_t offset) {
    ReplayPacket out = held;  // shares the payload buffer
    // Both times move by the same offset, so the gap between decoding and showing is kept, except
    // where a result saturates instead of wrapping.
    out.packet.pts = saturating_sub(held.packet.pts, offset);
    out.packet.dts = saturating_sub(held.packet.dts, offset);
    return out;
}

ClipDuration duration_since(const ReplayRing& ring, const KeyframeAnchor& anchor) {
    // Needs a ring with a newest time; cut_clip gets here only after clip_anchor has checked for
    // one. The span runs from the keyframe's decode time, not from the start of the requested
    // window.
    const Int128 held = saturating_sub(ring.newest().value(), ring.anchor_stream().ns(anchor.dts));
    const std::uint64_t ns = clamp_to_u64(held);
    const auto per_second = static_cast<std::uint64_t>(kNanosPerSecond);
    // 2500000000 ns becomes 2 seconds and 500000000 ns.
    return {ns / per_second, static_cast<std::uint32_t>(ns % per_second)};
}

}  // namespace

std::optional<KeyframeAnchor> clip_anchor(const ReplayRing& ring, std::uint64_t window_ms) {
    const std::deque<KeyframeAnchor>& anchors = ring.anchors();
    if (!ring.newest() || anchors.empty()) return std::nullopt;
    const Int128 cut = saturating_sub(*ring.newest(), window_from_ms(window_ms));
    const ReplayStream& anchor_stream = ring.anchor_stream();
    // Finds the first keyframe after the cut; the one before it is the latest at or before the
    // cut. With keyframes at 0, 2 and 4 s and a cut at 3 s, the clip starts at 2 s and so runs
    // longer than the window. The search needs the anchors in decode order.
    const auto after_cut = std::upper_bound(
        anchors.begin(), anchors.end(), cut,
        [&](Int128 c, const KeyframeAnchor& a) { return c < anchor_stream.ns(a.dts); });
    // When even the oldest keyframe lies after the cut, the clip starts there and is shorter than
    // the window.
    return after_cut == anchors.begin() ? anchors.front() : *std::prev(after_cut);
}

std::vector<std::size_t> clip_starts(const ReplayRing& ring, const KeyframeAnchor& anchor) {
    const std::vector<ReplayStream>& streams = ring.streams();
    std::vector<std::size_t> starts;
    starts.reserve(streams.size());
    // The anchor stream compares ticks, without conversion.
    const std::deque<ReplayPacket>& video = streams.front().packets;
    const auto keyframe =
        std::lower_bound(video.begin(), video.end(), anchor.dts,
                         [](const ReplayPacket& p, std::int64_t dts) { return p.packet.dts < dts; });
    starts.push_back(static_cast<std::size_t>(std::distance(video.begin(), keyframe)));
    // The other streams start from the time the keyframe is shown, not decoded. If it decodes at 0
    // ms and is shown at 80 ms, a packet at 60 ms is left out and one at 80 ms is kept.
    const Int128 shown = streams.front().ns(anchor.pts);
    for (std::size_t i = 1; i < streams.size(); ++i) {
        const ReplayStream& stream = streams[i];
        const auto first = std::lower_bound(
            stream.packets.begin(), stream.packets.end(), shown,
            [&](const ReplayPacket& p, Int128 ns) { return stream.ns(p.packet.dts) < ns; });
        starts.push_back(static_cast<std::size_t>(std::distance(stream.packets.begin(), first)));
    }
    return starts;
}

std::vector<ReplayPacket> merge_clip(const ReplayRing& ring, const KeyframeAnchor& anchor,
                                     std::span<const std::size_t> starts) {
    std::vector<MergeCursor> cursors = make_cursors(ring, anchor, starts);
    std::size_t bound = 0;
    for (const MergeCursor& cursor : cursors) {
        // A start past the end would wrap the subtraction below. A start equal to the size is
        // valid and means the stream adds nothing.
        TAV_CHECK(cursor.position <= cursor.stream->packets.size());
        bound += cursor.stream->packets.size() - cursor.position;
    }
    std::vector<ReplayPacket> clip;
    clip.reserve(bound);
    // The merge recognises the anchor stream by this address, so cursors must not be resized from
    // here on.
    const MergeCursor* anchor_cursor = &cursors.front();
    while (MergeCursor* cursor = next_cursor(cursors)) {
        const ReplayPacket& packet = cursor->current();
        // Open-GOP leading pictures decode after the keyframe but are shown before it.
        const bool leading = cursor == anchor_cursor && packet.packet.pts < anchor.pts;
        if (!leading) clip.push_back(rebased(packet, cursor->offset));
        // Skipped leading pictures advance the cursor as well, or the loop would pick the same
        // packet again. The key is refreshed only after the move, since it must belong to the new
        // packet.
        ++cursor->position;
        cursor->refresh_key();
    }
    return clip;
}

std::optional<ReplayClip> cut_clip(const ReplayRing& ring, std::uint64_t window_ms) {
    const std::optional<KeyframeAnchor> anchor = clip_anchor(ring, window_ms);
    if (!anchor) return std::nullopt;
    const std::vector<std::size_t> starts = clip_starts(ring, *anchor);
    return ReplayClip(merge_clip(ring, *anchor, starts), duration_since(ring, *anchor));
}

}  // namespace tavrinel::container::replay

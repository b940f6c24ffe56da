/*
 * Takes in packets one at a time and lets the oldest keyframe groups go once the window or the
 * byte budget is exceeded. A push first checks the packet, then notes an anchor if it is a
 * keyframe of the first stream, updates the newest time and the byte total, and stores it.
 * Eviction reads all of that state, so it runs last.
 */
#include "container/replay/replay_ring.hpp"

#include <utility>

#include "core/fault.hpp"

namespace tavrinel::container::replay {

namespace {

// A zero den would trip the check in ts_to_ns; a zero num would put every timestamp at 0 ns, so
// the window would never fill.
bool degenerate(TimeBase time_base) { return time_base.num == 0 || time_base.den == 0; }

}  // namespace

Result<ReplayRing, ReplayError> ReplayRing::create(const ReplayRingConfig& config) {
    if (degenerate(config.time_base)) {
        return Err(ReplayError::degenerate_timebase(config.stream_id, config.time_base.num,
                                                    config.time_base.den));
    }
    return ReplayRing(config);
}

ReplayRing::ReplayRing(const ReplayRingConfig& config)
    : mode_(config.mode), window_(config.window_ns), byte_budget_(config.byte_budget) {
    streams_.reserve(2);  // rings hold a handful of streams; video and audio is the usual pair
    // Index 0 stays the anchor stream for good, because later streams are only appended.
    streams_.push_back(ReplayStream{config.stream_id, config.time_base, {}});
}

Status<ReplayError> ReplayRing::add_stream(std::uint32_t stream_id, TimeBase time_base) {
    if (degenerate(time_base)) {
        return Err(ReplayError::degenerate_timebase(stream_id, time_base.num, time_base.den));
    }
    if (find_stream(stream_id) != nullptr) return Err(ReplayError::already_added(stream_id));
    streams_.push_back(ReplayStream{stream_id, time_base, {}});
    return {};
}

// The pointer holds only until streams_ grows.
ReplayStream* ReplayRing::find_stream(std::uint32_t stream_id) {
    for (ReplayStream& stream : streams_) {
        if (stream.stream_id == stream_id) return &stream;
    }
    return nullptr;
}

Result<PushOutcome, ReplayError> ReplayRing::push(ReplayPacket packet) {
    const MediaPacket& p = packet.packet;
    ReplayStream* stream = find_stream(p.stream_id);
    if (stream == nullptr) return Err(ReplayError::not_added(p.stream_id));
    // Only the packets held count: a stream that eviction emptied takes any dts.
    if (!stream->packets.empty() && p.dts < stream->packets.back().packet.dts) {
        return Err(
            ReplayError::dts_out_of_order(p.stream_id, p.dts, stream->packets.back().packet.dts));
    }
    // Once an anchor exists eviction leaves at least one, so packets are dropped only before the
    // first keyframe.
    if (stream == &streams_.front()) {
        if (p.keyframe) {
            anchors_.push_back({p.dts, p.pts});
        } else if (anchors_.empty()) {
            return PushOutcome::Dropped;
        }
    }
    // p refers into packet, so time and size are taken before the move.
    const Int128 ns = stream->ns(p.dts);
    if (!newest_ || ns > *newest_) newest_ = ns;
    total_bytes_ += packet.size();
    stream->packets.push_back(std::move(packet));
    evict();
    return PushOutcome::Kept;
}

// Needs two anchors. It measures what would remain without the oldest group: with a 10 s window
// and anchors at 0, 4 and 8 s, a newest time of 13 s leaves 9 s and the group stays; at 14 s it
// goes, and 10 s remain.
bool ReplayRing::within_limits() const {
    const KeyframeAnchor& second = anchors_[1];
    const Int128 held = saturating_sub(newest_.value(), anchor_stream().ns(second.dts));
    return held < window_ && (!byte_budget_ || total_bytes_ <= *byte_budget_);
}

// The newest group always stays, whatever the budget: only while a second anchor exists can the
// oldest group go.
void ReplayRing::evict() {
    while (anchors_.size() >= 2 && !within_limits()) drop_oldest_group();
}

void ReplayRing::drop_oldest_group() {
    anchors_.pop_front();
    const KeyframeAnchor start = anchors_.front();
    ReplayStream& anchor = streams_.front();
    while (!anchor.packets.empty() && anchor.packets.front().packet.dts < start.dts)
        drop_front(anchor);
    // The other streams are trimmed by presentation time; the first packet that stays ends the
    // trimming, even where packets behind it would go.
    const Int128 start_ns = anchor.ns(start.pts);
    for (std::size_t i = 1; i < streams_.size(); ++i) {
        ReplayStream& stream = streams_[i];
        while (!stream.packets.empty() && stream.ns(stream.packets.front().packet.pts) < start_ns) {
            drop_front(stream);
        }
    }
}

// Takes off what push added for this packet; without the check a mismatch would wrap the unsigned
// total.
void ReplayRing::drop_front(ReplayStream& stream) {
    const std::uint64_t size = stream.packets.front().size();
    TAV_CHECK(size <= total_bytes_);
    total_bytes_ -= size;
    stream.packets.pop_front();
}

std::uint64_t ReplayRing::span_ms() const {
    if (!newest_ || anchors_.empty()) return 0;
    const Int128 held = saturating_sub(*newest_, anchor_stream().ns(anchors_.front().dts));
    // Rounds down: 1,999,999 ns is 1 ms.
    return clamp_to_u64(held) / static_cast<std::uint64_t>(kNanosPerMilli);
}

}  // namespace tavrinel::container::replay

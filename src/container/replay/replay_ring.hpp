#pragma once
// The replay ring: keeps the most recent stretch of encoded packets of several streams and
// throws the oldest away in whole keyframe groups, so a clip cut from it begins at a keyframe.
// The first stream registered is the anchor stream: only its keyframes open a group, and the
// other streams are trimmed by the times of those keyframes.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "container/replay/replay_error.hpp"
#include "container/replay/replay_packet.hpp"
#include "container/replay/time_conversion.hpp"
#include "core/result.hpp"
#include "core/time_base.hpp"

namespace tavrinel::container::replay {

// One keyframe of the anchor stream, in the anchor stream's time base.
struct KeyframeAnchor {
    std::int64_t dts = 0;
    std::int64_t pts = 0;

    friend bool operator==(const KeyframeAnchor&, const KeyframeAnchor&) = default;
};

struct ReplayStream {
    std::uint32_t stream_id = 0;
    TimeBase time_base;                // num and den both non-zero
    std::deque<ReplayPacket> packets;  // push order; dts never decrease

    Int128 ns(std::int64_t ts) const { return ts_to_ns(ts, time_base.num, time_base.den); }
};

struct ReplayRingConfig {
    std::uint32_t stream_id = 0;  // the anchor stream
    TimeBase time_base;
    Int128 window_ns = 0;  // length of history to keep
    std::optional<std::uint64_t> byte_budget;
    ReplayMode mode = ReplayMode::InMemory;
};

// Windows are exact: no 64-bit product can overflow on the way.
inline Int128 window_from_ms(std::uint64_t ms) { return static_cast<Int128>(ms) * kNanosPerMilli; }
inline Int128 window_from(std::uint64_t seconds, std::uint32_t nanos) {
    return static_cast<Int128>(seconds) * kNanosPerSecond + nanos;
}

enum class PushOutcome : std::uint8_t {
    Kept,
    // An anchor-stream packet before the first keyframe: nothing to start a group with.
    Dropped,
};

class ReplayRing {
public:
    // DegenerateTimebase when the time base's numerator or denominator is 0.
    static Result<ReplayRing, ReplayError> create(const ReplayRingConfig& config);

    // DegenerateTimebase first, then AlreadyAdded. Allowed at any time, in both modes.
    Status<ReplayError> add_stream(std::uint32_t stream_id, TimeBase time_base);

    // Keeps one packet and evicts whole groups the window or the budget no longer allows.
    // NotAdded for an unknown stream, DtsOutOfOrder for a dts below the newest its stream holds;
    // a refused packet leaves the ring as it was. The caller checks the packet's mode.
    Result<PushOutcome, ReplayError> push(ReplayPacket packet);

    // Newest decode time minus the oldest anchor's, in whole milliseconds; 0 with no packet or
    // no anchor.
    std::uint64_t span_ms() const;

    ReplayMode mode() const { return mode_; }
    const std::vector<ReplayStream>& streams() const { return streams_; }
    const ReplayStream& anchor_stream() const { return streams_.front(); }
    // Oldest first; their decode times rise.
    const std::deque<KeyframeAnchor>& anchors() const { return anchors_; }
    // The largest ns(dts) of every packet kept so far; never decreases, also not on eviction.
    const std::optional<Int128>& newest() const { return newest_; }
    std::uint64_t total_bytes() const { return total_bytes_; }

private:
    explicit ReplayRing(const ReplayRingConfig& config);

    ReplayStream* find_stream(std::uint32_t stream_id);
    bool within_limits() const;
    void evict();
    void drop_oldest_group();
    void drop_front(ReplayStream& stream);

    ReplayMode mode_;
    std::vector<ReplayStream> streams_;
    std::deque<KeyframeAnchor> anchors_;
    std::optional<Int128> newest_;
    Int128 window_;
    std::optional<std::uint64_t> byte_budget_;
    std::uint64_t total_bytes_ = 0;
};

}  // namespace tavrinel::container::replay

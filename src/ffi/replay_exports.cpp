// The replay exports: the ring (create, add stream, the two pushes, span, clip, close) and the
// clip (packet count, packet at, duration; its free is with the other free functions).

#include <memory>
#include <optional>
#include <utility>

#include "container/replay/clip_cut.hpp"
#include "ffi/family.hpp"
#include "ffi/guard.hpp"
#include "ffi/records.hpp"
#include "ffi/replay_clip_handle.hpp"
#include "ffi/replay_ring_handle.hpp"
#include "ffi/container_status.hpp"
#include "tavrinel/tavrinel.h"

using namespace tavrinel;
using namespace tavrinel::ffi;
namespace replay = tavrinel::container::replay;

namespace {

using Family = ContainerFamily;

// The time base goes over as it is, while the window is turned from milliseconds into the ring's
// nanoseconds by window_from_ms. Nothing is refused here; ReplayRing::create judges the finished
// configuration.
replay::ReplayRingConfig ring_config(const TavrinelReplayRingConfig& c) {
    replay::ReplayRingConfig config;
    config.stream_id = c.stream_id;
    config.time_base = time_base_from_c(c.timebase);
    config.window_ns = replay::window_from_ms(c.window_ms);
    // A byte budget of 0 stands for "not given" and keeps the default that ReplayRingConfig was
    // constructed with.
    if (c.byte_budget != 0) config.byte_budget = c.byte_budget;
    // Only the STORED number selects the stored mode; every other number gives an in-memory ring.
    config.mode = c.mode == TAVRINEL_REPLAY_MODE_STORED ? replay::ReplayMode::Stored
                                                        : replay::ReplayMode::InMemory;
    return config;
}

// The error side is already a container status, so the ring's own error type stops here. A
// ReplayError of kind DegenerateTimebase, for example, leaves as
// TAVRINEL_CONTAINER_INVALID_ARGUMENT. On success the ring is moved into a heap handle, which the
// unique_ptr owns until it is passed on.
Result<std::unique_ptr<TavrinelReplayRing>, std::int32_t> make_ring(
    const TavrinelReplayRingConfig& config) {
    Result<replay::ReplayRing, replay::ReplayError> ring =
        replay::ReplayRing::create(ring_config(config));
    if (!ring.ok()) return Err(replay_error_status(ring.error()));
    return std::make_unique<TavrinelReplayRing>(std::move(ring).value());
}

// Kept and dropped packets both answer success.
std::int32_t push_status(const Result<replay::PushOutcome, replay::ReplayError>& outcome) {
    // The PushOutcome value is not looked at, so a caller cannot tell a kept packet from a dropped
    // one by the status. A refusal goes through the replay table: DtsOutOfOrder answers
    // TAVRINEL_CONTAINER_INVALID_SAMPLE.
    return outcome.ok() ? Family::kOk : replay_error_status(outcome.error());
}

// A stored push reads the record's times and flags only.
MediaPacket packet_fields(const TavrinelPacket& record) {
    // The data pointer and length are cleared in a copy, because the caller's record is const and
    // its payload fields have no meaning for a stored push. A record with NULL data and a length
    // of 500 would make packet_from_c answer none; with both cleared it passes, and the check
    // below holds for every record.
    TavrinelPacket fields = record;
    fields.data = nullptr;
    fields.len = 0;
    std::optional<MediaPacket> packet = packet_from_c(fields);
    TAV_CHECK(packet.has_value());
    return std::move(*packet);
}

replay::StoredPacketRef stored_ref_from_c(const TavrinelStoredPacketRef& ref) {
    return {ref.store_id, ref.offset, ref.size};
}

// The payload is lent from the clip, not copied.
void clip_packet_to_c(const replay::ReplayPacket& held, TavrinelReplayClipPacket& record) {
    const MediaPacket& p = held.packet;
    TavrinelReplayClipPacket out{};
    out.stream_id = p.stream_id;
    out.pts = p.pts;
    out.dts = p.dts;
    out.duration = p.duration;
    out.keyframe = p.keyframe ? 1 : 0;
    out.discard = p.discard ? 1 : 0;
    // A stored packet tells where its bytes lie and leaves data NULL and len 0, so the reader of
    // the record must look at the stored flag before the data. An in-memory packet with an empty
    // payload also has NULL and 0, but with stored at 0.
    if (held.stored) {
        out.stored = 1;
        out.store_id = held.stored->store_id;
        out.offset = held.stored->offset;
        out.size = held.stored->size;
    } else if (!p.payload.empty()) {
        // This points into the packet held by the clip, so it is valid only while the clip handle
        // lives, and the caller must not free it.
        out.data = p.payload.data();
        out.len = p.payload.size();
    }
    record = out;
}

}  // namespace

extern "C" {

TAVRINEL_API std::int32_t tavrinel_replay_ring_create(const TavrinelReplayRingConfig* config,
                                                      TavrinelReplayRing** out) noexcept {
    return open<Family>(config, out, [&] { return make_ring(*config); });
}

TAVRINEL_API std::int32_t tavrinel_replay_ring_add_stream(TavrinelReplayRing* ring,
                                                          std::uint32_t stream_id,
                                                          TavrinelTimeBase timebase) noexcept {
    return call<Family>(ring, {}, [&](TavrinelReplayRing& h) {
        const Status<replay::ReplayError> added =
            h.state.add_stream(stream_id, time_base_from_c(timebase));
        return added.ok() ? Family::kOk : replay_error_status(added.error());
    });
}

// The packet record and its data are checked before the ring and its poisoned flag.
TAVRINEL_API std::int32_t tavrinel_replay_ring_push(TavrinelReplayRing* ring,
                                                    const TavrinelPacket* packet) noexcept {
    if (packet == nullptr || bad_data(packet->data, packet->len)) return Family::kInvalidArgument;
    return call<Family>(ring, {}, [&](TavrinelReplayRing& h) -> std::int32_t {
        // The mode is tested before the payload is copied, so a push of the wrong kind costs no
        // allocation.
        if (h.state.mode() != replay::ReplayMode::InMemory) return Family::kWrongState;
        std::optional<MediaPacket> held = packet_from_c(*packet);
        // The same record has already passed the bad_data test above, the one reason for
        // packet_from_c to answer none.
        TAV_CHECK(held.has_value());
        return push_status(h.state.push(std::move(*held)));
    });
}

TAVRINEL_API std::int32_t tavrinel_replay_ring_push_stored(
    TavrinelReplayRing* ring, const TavrinelPacket* packet,
    const TavrinelStoredPacketRef* ref) noexcept {
    // There is no bad_data test as in the in-memory push, since the record's data and len are
    // ignored here.
    if (packet == nullptr || ref == nullptr) return Family::kInvalidArgument;
    return call<Family>(ring, {}, [&](TavrinelReplayRing& h) -> std::int32_t {
        if (h.state.mode() != replay::ReplayMode::Stored) return Family::kWrongState;
        // The ring receives a packet with an empty payload, paired with the place of its bytes in
        // the caller's store. clip_packet_to_c later gives the same store_id, offset and size
        // back.
        return push_status(
            h.state.push(replay::ReplayPacket(packet_fields(*packet), stored_ref_from_c(*ref))));
    });
}

TAVRINEL_API std::int32_t tavrinel_replay_ring_span_ms(TavrinelReplayRing* ring,
                                                       std::uint64_t* out_span_ms) noexcept {
    return call<Family>(ring, {out_span_ms}, [&](TavrinelReplayRing& h) {
        *out_span_ms = h.state.span_ms();
        return Family::kOk;
    });
}

// The outputs are cleared right after their own NULL check, before the ring is looked at.
TAVRINEL_API std::int32_t tavrinel_replay_ring_clip_last(TavrinelReplayRing* ring,
                                                         std::uint64_t window_ms,
                                                         TavrinelReplayClip** out_clip,
                                                         std::uint8_t* has_clip) noexcept {
    // The NULL check is done by hand and call gets an empty output list, because both outputs must
    // be writable before they are cleared. From here on, a failure leaves NULL and 0 behind
    // instead of whatever the caller had there.
    if (out_clip == nullptr || has_clip == nullptr) return Family::kInvalidArgument;
    *out_clip = nullptr;
    *has_clip = 0;
    return call<Family>(ring, {}, [&](TavrinelReplayRing& h) {
        std::optional<replay::ReplayClip> clip = replay::cut_clip(h.state, window_ms);
        // Having nothing to cut is a success with has_clip still 0, so the caller must test
        // has_clip and not the status alone.
        if (!clip) return Family::kOk;
        // The allocation comes before either output is set, so if it fails both keep their cleared
        // values. After release the caller owns the clip and has to free it; closing the ring does
        // not do that.
        auto made = std::make_unique<TavrinelReplayClip>(TavrinelReplayClip{std::move(*clip)});
        *out_clip = made.release();
        *has_clip = 1;
        return Family::kOk;
    });
}

TAVRINEL_API void tavrinel_replay_ring_close(TavrinelReplayRing* ring) noexcept { close(ring); }

TAVRINEL_API std::size_t tavrinel_replay_clip_packet_count(
    const TavrinelReplayClip* clip) noexcept {
    return count(clip, [](const TavrinelReplayClip& c) { return c.clip.packets().size(); });
}

TAVRINEL_API std::int32_t tavrinel_replay_clip_packet_at(const TavrinelReplayClip* clip,
                                                         std::size_t index,
                                                         TavrinelReplayClipPacket* out) noexcept {
    return call<Family>(clip, {out}, [&](const TavrinelReplayClip& c) -> std::int32_t {
        const auto& packets = c.clip.packets();
        // With three packets the valid indexes are 0 to 2, and an empty clip refuses every index.
        // The record is filled only after this test.
        if (index >= packets.size()) return Family::kInvalidArgument;
        clip_packet_to_c(packets[index], *out);
        return Family::kOk;
    });
}

TAVRINEL_API std::int32_t tavrinel_replay_clip_duration_ms(
    const TavrinelReplayClip* clip, std::uint64_t* out_duration_ms) noexcept {
    return call<Family>(clip, {out_duration_ms}, [&](const TavrinelReplayClip& c) {
        *out_duration_ms = c.clip.duration_ms();
        return Family::kOk;
    });
}
}

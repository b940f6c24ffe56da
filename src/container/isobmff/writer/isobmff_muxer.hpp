#pragma once
// The fragmented MP4 writer: a push/poll object over bytes in memory. The first accepted sample
// writes the initialisation segment (ftyp, moov); after it, every track collects its samples in
// one open fragment, written as moof + mdat when it closes: at the track's next sync sample (not
// on AAC tracks, whose frames are all sync samples), when it reaches the fragment batch, or at
// finish. Output bytes and, when switched on, the place of every written sample are polled.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "container/isobmff/writer/isobmff_error.hpp"
#include "container/isobmff/writer/media_timescale.hpp"
#include "container/isobmff/writer/mp4_track_config.hpp"
#include "container/isobmff/writer/pending_fragment.hpp"
#include "core/bytes.hpp"
#include "core/result.hpp"

namespace tavrinel::container::isobmff {

// The writer's input: a packet of a registered track, times in the track's time base.
struct Sample {
    Bytes payload;
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::int64_t duration = 0;   // 0 when unknown
    std::uint32_t track_id = 0;  // the stream id the track was registered with
    bool sync = false;
    bool discard = false;  // not looked at
};

// Where one written sample's bytes lie in the whole output stream.
struct SamplePlacement {
    std::int64_t dts = 0;         // as pushed
    std::uint64_t offset = 0;     // of the sample's first byte, from the first byte ever output
    std::uint32_t stream_id = 0;  // as pushed, not the file's track_ID
    std::uint32_t size = 0;

    friend bool operator==(const SamplePlacement&, const SamplePlacement&) = default;
};

class IsoBmffMuxer {
public:
    static constexpr std::size_t kDefaultFragmentBatch = 30;

    IsoBmffMuxer() : IsoBmffMuxer(kDefaultFragmentBatch) {}
    // A batch of 0 counts as 1: every sample in a fragment of its own.
    static IsoBmffMuxer with_fragment_batch(std::size_t batch) { return IsoBmffMuxer(batch); }

    // Records a SamplePlacement for every sample written from now on.
    void enable_placements() { placements_on_ = true; }

    // InvalidTrack for a stream id already registered, the stream id 2^32 - 1 (its track_ID
    // would not fit), a time base with a zero numerator or denominator, a codec configuration
    // above kMaxCodecConfigSize, or any track once the initialisation segment is written (it
    // could not be described). Nothing changes on a refusal.
    Status<IsoBmffError> register_track(Mp4TrackConfig track);

    // Stores the bytes as the track's codec configuration when the initialisation segment is not
    // written yet and the track has none; drops them in every other case.
    void set_track_config(std::uint32_t stream_id, Bytes config);

    // InvalidSample for a sample of no registered track, one whose times in the track's
    // timescale leave the signed 64-bit range, or one whose converted payload does not fit a
    // fragment (PendingFragment::kMaxPayload). Nothing changes on a refusal.
    Status<IsoBmffError> push_sample(const Sample& sample);

    // Appends every output byte not handed out yet; returns how many (0 when none).
    std::size_t poll_bytes(std::vector<std::uint8_t>& out);

    // Moves every recorded placement, in writing order, to the end of `out`.
    void poll_placements(std::vector<SamplePlacement>& out);

    // Closes every open fragment, tracks in ascending track_ID order. The writer stays usable:
    // later samples open new fragments and the sequence numbers go on.
    void finish();

private:
    struct Track {
        Mp4TrackConfig config;
        MediaTimescale clock;
        // Added to every decode time so that a stream whose first dts is negative (encoders
        // with B-frames) starts at 0, shifted as a whole; fixed by the track's first sample.
        std::optional<std::uint64_t> decode_offset;
        std::optional<PendingFragment> fragment;
    };

    explicit IsoBmffMuxer(std::size_t batch);

    Track* find_track(std::uint32_t stream_id);
    void write_init_segment();
    void open_fragment(Track& track, std::int64_t dts);
    void close_fragment(Track& track);

    std::vector<Track> tracks_;
    std::vector<std::uint8_t> output_;
    std::uint64_t base_offset_ = 0;  // bytes handed out and removed from output_
    std::vector<SamplePlacement> placements_;
    bool placements_on_ = false;
    std::size_t fragment_batch_;
    std::uint32_t sequence_number_ = 0;  // the last one written
    bool init_segment_written_ = false;
};

}  // namespace tavrinel::container::isobmff

#pragma once
// What a movie fragment ('moof') says about its samples: per track fragment ('traf'), the track,
// the decode time of its first sample, and runs of samples with where their bytes lie.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.hpp"

namespace tavrinel::container::isobmff {

// A track's sample defaults for fragments, from 'trex' in the movie's 'mvex'.
struct TrackExtends {
    std::uint32_t track_id = 0;
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
};

// The 'trex' boxes of a 'moov' payload, at most kMaxTracks.
std::vector<TrackExtends> parse_track_extends(std::span<const std::uint8_t> moov);

struct TrunSample {
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::int32_t composition_offset = 0;
    bool keyframe = false;
};

// One 'trun'. Its samples are read from the stored fields when asked for, not held one by one:
// a run without per-sample fields declares any number of samples in a few bytes.
struct FragmentRun {
    // Absolute stream offset of the first sample's bytes; none when the run follows the previous
    // run's bytes (or, for the first, starts at the 'mdat' payload after the 'moof').
    std::optional<std::uint64_t> data_start;
    // Samples read: at most the declared count, the fragment's budget and what the fields hold.
    std::uint32_t count = 0;
    std::uint64_t bytes = 0;  // the sum of the samples' sizes
    std::uint32_t flags = 0;  // of the 'trun': which per-sample fields it stores
    std::optional<std::uint32_t> first_flags;
    TrackExtends defaults;  // duration, size and flags of samples whose fields do not give them
    Bytes fields;           // the per-sample fields, count of them

    // Sample `index` (below count).
    TrunSample sample(std::uint32_t index) const;
};

struct TrackFragment {
    std::uint32_t track_id = 0;                    // from 'tfhd'
    std::optional<std::uint64_t> base_decode_time;  // from 'tfdt'
    std::vector<FragmentRun> runs;
    std::span<const std::uint8_t> senc;  // payload of its 'senc' (empty without); a view of the 'moof'
    bool has_senc = false;
};

// Samples with the sync-sample meaning of the sample flags: not marked non-sync, and not marked
// as depending on other samples.
bool is_sync_sample(std::uint32_t sample_flags);

// The 'moof' payload, which starts at absolute stream offset payload_offset - header length =
// moof_offset. Defaults come from 'tfhd', else the track's 'trex'. A 'traf' without 'tfhd' is
// skipped; a 'trun' cut short keeps the samples before the cut. At most kMaxFragmentSamples
// samples are read from the whole 'moof'.
std::vector<TrackFragment> parse_moof(std::span<const std::uint8_t> moof, std::uint64_t moof_offset,
                                      std::span<const TrackExtends> defaults);

}  // namespace tavrinel::container::isobmff

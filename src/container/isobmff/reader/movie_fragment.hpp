#pragma once
// What a movie fragment ('moof') says about its samples: per track fragment ('traf'), the track,
// the decode time of its first sample, and runs of samples with where their bytes lie.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

struct FragmentRun {
    // Absolute stream offset of the first sample's bytes; none when the run follows the previous
    // run's bytes (or, for the first, starts at the 'mdat' payload after the 'moof').
    std::optional<std::uint64_t> data_start;
    std::vector<TrunSample> samples;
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

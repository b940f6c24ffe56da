#pragma once
// The open fragment of one track: the samples collected until it closes, then written as one
// moof (mfhd, and a traf with tfhd, tfdt and one trun) followed by one mdat with their payloads.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/bytes.hpp"

namespace tavrinel::container::isobmff {

struct FragmentSample {
    std::int64_t dts = 0;         // in the track's timescale
    std::int64_t pushed_dts = 0;  // as pushed, in the track's time base
    std::uint32_t duration = 0;   // in the track's timescale; 0 when unknown
    std::uint32_t flags = 0;
    std::int32_t composition_offset = 0;
    Bytes payload;  // converted, at most PendingFragment::kMaxPayload bytes
};

class PendingFragment {
public:
    static constexpr std::uint32_t kSyncFlags = 0x02000000;     // depends on no other sample
    static constexpr std::uint32_t kNonSyncFlags = 0x01010000;  // depends on others, not sync

    // The trun's data offset is a signed 32-bit count from the moof's first byte to the first
    // payload byte (96 + 16 per sample): it bounds the samples of one fragment.
    static constexpr std::size_t kMaxSamples =
        (std::size_t{std::numeric_limits<std::int32_t>::max()} - 96) / 16;

    // The mdat's 32-bit size covers its 8-byte header and the payloads.
    static constexpr std::uint64_t kMaxPayload = std::numeric_limits<std::uint32_t>::max() - 8;

    // The lists are reserved for `expected_samples`; they grow past it as needed.
    PendingFragment(std::uint32_t track_id, std::uint64_t base_decode_time,
                    std::size_t expected_samples);

    // The caller keeps the fragment within kMaxSamples and kMaxPayload.
    void add(FragmentSample sample);

    std::size_t sample_count() const { return samples_.size(); }
    std::uint64_t payload_size() const { return payload_size_; }
    std::span<const FragmentSample> samples() const { return samples_; }

    // Appends moof and mdat (nothing for a fragment without samples) and returns the index in
    // `out` of the first payload byte. Each sample's duration is the distance to the next dts,
    // at least 1; the last sample keeps its own, or takes the one before it when it has none.
    std::size_t write(std::vector<std::uint8_t>& out, std::uint32_t sequence_number) const;

private:
    std::vector<std::uint32_t> durations() const;

    std::uint32_t track_id_;
    std::uint64_t base_decode_time_;
    std::vector<FragmentSample> samples_;
    std::uint64_t payload_size_ = 0;
};

}  // namespace tavrinel::container::isobmff

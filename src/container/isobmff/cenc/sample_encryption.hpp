#pragma once
// Per-sample Common Encryption data, from a 'senc' box: each sample's IV and, optionally, its map
// of clear and protected byte ranges.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "container/isobmff/cenc/cenc_iv.hpp"

namespace tavrinel::container::isobmff {

// Clear bytes, then protected bytes; a sample's pairs follow each other from its first byte.
struct Subsample {
    std::uint16_t clear_bytes = 0;
    std::uint32_t protected_bytes = 0;

    friend bool operator==(const Subsample&, const Subsample&) = default;
};

// A sample's subsamples: up to four held inline (one or two NAL units a picture are the usual
// case), more in an allocation.
class SubsampleList {
public:
    void push_back(Subsample subsample);
    std::span<const Subsample> view() const;
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

    friend bool operator==(const SubsampleList& a, const SubsampleList& b);

private:
    static constexpr std::size_t kInline = 4;
    std::array<Subsample, kInline> inline_{};
    std::vector<Subsample> spilled_;
    std::size_t count_ = 0;
};

struct SencEntry {
    CencIv iv;                // exactly the track's per-sample IV size
    SubsampleList subsamples;  // empty when the 'senc' carries no subsample information

    friend bool operator==(const SencEntry&, const SencEntry&) = default;
};

// The 'senc' payload (after the box header), given the per-sample IV size of the track's
// 'tenc' (0 when it has none): one entry per sample, in sample order. Reading stops at the first
// entry that does not fit in the payload (the entries before it stay), after the declared sample
// count, or after kMaxFragmentSamples entries. Entries that would occupy no bytes (IV size 0
// without subsample information) are not made: decrypting a sample without an entry takes the
// track's constant IV over the whole sample, which is all such an entry could say.
std::vector<SencEntry> parse_senc(std::span<const std::uint8_t> payload,
                                  std::uint8_t per_sample_iv_size);

}  // namespace tavrinel::container::isobmff

#pragma once
// The samples a progressive file describes in the sample tables of a track's 'stbl'
// ('stts', 'ctts', 'stss', 'stsc', 'stsz', 'stco'/'co64').

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrinel::container::isobmff {

struct SampleRef {
    std::uint64_t file_offset = 0;  // absolute offset of the first byte in the stream
    std::int64_t decode_time = 0;   // track time base
    std::uint32_t size = 0;
    std::uint32_t duration = 0;
    std::int32_t composition_offset = 0;  // pts = decode time + this
    std::uint32_t number = 0;             // position in decode order from 0: its 'senc' entry
    bool keyframe = false;
    bool discard = false;  // outside the edit list

    friend bool operator==(const SampleRef&, const SampleRef&) = default;
};

// The samples in decode order; empty when the tables do not describe them all consistently or
// describe more than max_samples.
std::vector<SampleRef> parse_stbl(std::span<const std::uint8_t> stbl, std::size_t max_samples);

}  // namespace tavrinel::container::isobmff

#pragma once
// A track's edit list ('elst'): which stretches of its media make up the presentation, and the
// samples that result.

#include <cstdint>
#include <span>
#include <vector>

#include "container/isobmff/reader/sample_table.hpp"

namespace tavrinel::container::isobmff {

struct EditEntry {
    std::uint64_t segment_duration = 0;  // movie timescale
    std::int64_t media_time = 0;         // media timescale; -1 marks an empty edit
    std::uint32_t rate = 0;              // not used

    friend bool operator==(const EditEntry&, const EditEntry&) = default;
};

// The entries that fit in the payload, at most the declared count and kMaxEdits.
std::vector<EditEntry> parse_elst(std::span<const std::uint8_t> elst);

// The samples as the edits present them: each edit contributes the samples from the keyframe at
// or before its media time up to the first keyframe after its end, decode times moved to the
// edit's place in the presentation, those outside the edit marked discard. Empty edits only
// move later edits. Unchanged when either timescale is 0 or no edit contributes anything. At most
// max_samples come out, and the work is bounded by kMaxEditListWork.
//
// preroll (media units) widens each edit's start backwards: audio decoders need the frames before
// the first one presented (an AAC frame overlaps the one before it), so sound tracks are given
// one second of them, marked discard. With pre-roll, a frame is discarded before the edit only
// when it ends at or before the edit's start: one that reaches into it is presented in part.
std::vector<SampleRef> apply_edit_list(const std::vector<SampleRef>& samples, std::span<const EditEntry> edits,
                                       std::uint32_t media_timescale, std::uint32_t movie_timescale,
                                       std::size_t max_samples, std::int64_t preroll = 0);

}  // namespace tavrinel::container::isobmff

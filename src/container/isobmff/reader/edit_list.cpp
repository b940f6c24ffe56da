/*
 * Reads an edit list and applies it to a track's samples. parse_elst turns the payload into
 * entries; apply_edit_list then replays the samples for each entry, shifts their decode times onto
 * the edited timeline and marks those outside the edit as discard, so that a decoder still gets
 * the frames it needs.
 */
#include "container/isobmff/reader/edit_list.hpp"

#include <algorithm>
#include <limits>

#include "core/byte_reader.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "core/saturating.hpp"
#include "core/wide.hpp"

namespace tavrinel::container::isobmff {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

std::int64_t presentation_time(const SampleRef& sample) {
    return saturating_add(sample.decode_time, sample.composition_offset);
}

// The segment duration in media units, floored; saturated rather than wrapped into a negative
// length when it exceeds the signed range.
std::int64_t media_duration(std::uint64_t segment, std::uint32_t media, std::uint32_t movie) {
    // 128 bits hold the product of a 64-bit and a 32-bit value. A segment of 1500 at movie
    // timescale 1000 and media timescale 48000 gives 72000. The caller has ruled out a movie
    // timescale of 0.
    const UInt128 scaled = static_cast<UInt128>(segment) * media / movie;
    return scaled > static_cast<UInt128>(kMax) ? kMax : static_cast<std::int64_t>(scaled);
}

// Where an edit starting at media time m begins: the keyframe at or before the first sample
// presented at or after m; the first sample when there is none.
std::size_t edit_start(const std::vector<SampleRef>& samples, std::int64_t m, std::uint64_t& work) {
    std::size_t at = 0;
    while (at < samples.size() && presentation_time(samples[at]) < m) ++at;
    // Steps are added to work so that the caller can bound the total over many edits.
    work += at;
    if (at == samples.size()) return 0;
    std::size_t back = at;
    while (back > 0 && !samples[back].keyframe) --back;
    work += at - back;
    // With samples presented at 0 (keyframe), 10, 20 (keyframe) and 30, an m of 25 finds index 3
    // and steps back to 2.
    return back;
}

}  // namespace

std::vector<EditEntry> parse_elst(std::span<const std::uint8_t> elst) {
    std::vector<EditEntry> edits;
    ByteReader cursor(elst);
    const auto version = cursor.u8();
    if (elst.size() < 8 || !version) return edits;
    (void)cursor.be(3);
    const std::size_t entry_size = *version == 1 ? 20 : 12;
    const std::size_t count =
        std::min({static_cast<std::size_t>(*cursor.be(4)), cursor.remaining() / entry_size, kMaxEdits});
    edits.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        EditEntry edit;
        if (*version == 1) {
            edit.segment_duration = *cursor.be(8);
            edit.media_time = static_cast<std::int64_t>(*cursor.be(8));
        } else {
            edit.segment_duration = *cursor.be(4);
            // Goes through the signed 32-bit type so that 0xFFFFFFFF becomes -1, an empty edit,
            // and not a large time.
            edit.media_time = static_cast<std::int32_t>(static_cast<std::uint32_t>(*cursor.be(4)));
        }
        edit.rate = static_cast<std::uint32_t>(*cursor.be(4));
        edits.push_back(edit);
    }
    return edits;
}

std::vector<SampleRef> apply_edit_list(const std::vector<SampleRef>& samples, std::span<const EditEntry> edits,
                                       std::uint32_t media_timescale, std::uint32_t movie_timescale,
                                       std::size_t max_samples, std::int64_t preroll) {
    if (media_timescale == 0 || movie_timescale == 0) return samples;
    std::vector<SampleRef> out;
    std::int64_t edit_begin = 0;
    std::uint64_t work = 0;
    for (const EditEntry& edit : edits) {
        // Checked between edits, so an edit once begun may run past the work limit.
        if (work > kMaxEditListWork || out.size() >= max_samples) break;
        const std::int64_t length = media_duration(edit.segment_duration, media_timescale, movie_timescale);
        // A negative media time takes no samples; edit_begin still advances below, which leaves a
        // gap.
        if (edit.media_time >= 0) {
            const std::int64_t m = edit.media_time;
            const std::int64_t end = saturating_add(m, length);
            const std::int64_t from = std::max(saturating_sub(m, preroll), std::int64_t{0});
            for (std::size_t i = edit_start(samples, std::min(from, m), work); i < samples.size() && out.size() < max_samples;
                 ++i, ++work) {
                SampleRef sample = samples[i];
                // Taken before decode_time is shifted, because m and end are on the media
                // timeline.
                const std::int64_t pts = presentation_time(sample);
                sample.decode_time = saturating_add(saturating_sub(sample.decode_time, m), edit_begin);
                // With pre-roll (audio), a frame that reaches into the edit is presented in part.
                const std::int64_t shown_until = preroll > 0 ? saturating_add(pts, sample.duration) : pts;
                // With m at 1000, a frame at 960 lasting 1024 is kept with pre-roll, as it ends at
                // 1984, and discarded without.
                sample.discard = (preroll > 0 ? shown_until <= m : pts < m) || pts >= end;
                out.push_back(sample);
                // Stops at a keyframe and not at the first late sample, since with reordering a
                // later sample may still be presented before the end.
                if (sample.keyframe && pts > end) break;
            }
        }
        edit_begin = saturating_add(edit_begin, length);
    }
    // Edits that took no sample leave the list as it was.
    if (out.empty()) return samples;
    return out;
}

}  // namespace tavrinel::container::isobmff

/*
 * Parses 'moof' payloads into per-track runs of samples, and 'moov' payloads into the defaults
 * those runs fall back on. parse_track_extends comes first, since parse_moof takes its result;
 * read_tfhd merges the movie defaults with the track fragment's own, and read_trun copies the
 * merged set into the run. The sample budget and the ends of the previous run and track fragment
 * carry over from box to box. Runs keep raw field bytes, which FragmentRun::sample decodes one
 * sample at a time.
 */
#include "container/isobmff/reader/movie_fragment.hpp"

#include <algorithm>
#include <limits>

#include "core/byte_reader.hpp"
#include "container/isobmff/box_header.hpp"
#include "container/isobmff/reader/box_walk.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::isobmff {

namespace {


// tfhd flags
constexpr std::uint32_t kBaseDataOffset = 0x000001;
constexpr std::uint32_t kDescriptionIndex = 0x000002;
constexpr std::uint32_t kDefaultDuration = 0x000008;
constexpr std::uint32_t kDefaultSize = 0x000010;
constexpr std::uint32_t kDefaultFlags = 0x000020;
constexpr std::uint32_t kDefaultBaseIsMoof = 0x020000;
// trun flags
constexpr std::uint32_t kDataOffset = 0x000001;
constexpr std::uint32_t kFirstSampleFlags = 0x000004;
constexpr std::uint32_t kSampleDuration = 0x000100;
constexpr std::uint32_t kSampleSize = 0x000200;
constexpr std::uint32_t kSampleFlags = 0x000400;
constexpr std::uint32_t kCompositionOffset = 0x000800;

struct Header {
    std::uint32_t flags = 0;
    ByteReader fields;
};

// The top byte, the version, is masked off: 0x01000301 gives flags 0x000301, with the cursor just
// past that word.
std::optional<Header> full_box(std::span<const std::uint8_t> payload) {
    ByteReader cursor(payload);
    const auto word = cursor.be32();
    if (!word) return std::nullopt;
    return Header{*word & 0xFFFFFF, cursor};
}

struct FragmentHeader {
    std::uint32_t track_id = 0;
    std::optional<std::uint64_t> base_data_offset;
    bool base_is_moof = false;
    TrackExtends defaults;
};

// Starts from the first 'trex' with the same track ID, or from zeros when there is none, and lets
// the fields present here override it. Optional fields carry no tags, so they must be consumed in
// exactly this order, even the one that is only skipped. A flagged field that is cut off rejects
// the whole header.
std::optional<FragmentHeader> read_tfhd(std::span<const std::uint8_t> payload,
                                        std::span<const TrackExtends> defaults) {
    auto header = full_box(payload);
    if (!header) return std::nullopt;
    ByteReader& c = header->fields;
    const auto track_id = c.be32();
    if (!track_id) return std::nullopt;
    FragmentHeader tfhd;
    tfhd.track_id = *track_id;
    for (const TrackExtends& trex : defaults) {
        if (trex.track_id == tfhd.track_id) {
            tfhd.defaults = trex;
            break;
        }
    }
    const std::uint32_t flags = header->flags;
    tfhd.base_is_moof = (flags & kDefaultBaseIsMoof) != 0;
    if (flags & kBaseDataOffset) {
        tfhd.base_data_offset = c.be(8);
        if (!tfhd.base_data_offset) return std::nullopt;
    }
    if ((flags & kDescriptionIndex) && !c.skip(4)) return std::nullopt;
    const auto read_default = [&](std::uint32_t flag, std::uint32_t& value) {
        if (!(flags & flag)) return true;
        const auto field = c.be32();
        if (field) value = *field;
        return field.has_value();
    };
    if (!read_default(kDefaultDuration, tfhd.defaults.duration) ||
        !read_default(kDefaultSize, tfhd.defaults.size) || !read_default(kDefaultFlags, tfhd.defaults.flags)) {
        return std::nullopt;
    }
    return tfhd;
}

// Version 1 stores a 64-bit time, the others a 32-bit one. The min keeps subspan in range for a
// payload of one to three bytes.
std::optional<std::uint64_t> read_tfdt(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return std::nullopt;
    ByteReader c(payload.subspan(std::min<std::size_t>(4, payload.size())));
    return c.be(payload[0] == 1 ? 8 : 4);
}

// The base moved by a signed delta, held at 0 and at the top instead of wrapping.
std::uint64_t offset_by(std::uint64_t base, std::int32_t delta) {
    if (delta >= 0) return saturating_add(base, static_cast<std::uint64_t>(delta));
    // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32
    // bits. Base 100 with delta -150 gives 0, with -40 gives 60.
    const auto back = static_cast<std::uint64_t>(-static_cast<std::int64_t>(delta));
    return base < back ? 0 : base - back;
}

std::size_t field_count(std::uint32_t flags) {
    return ((flags & kSampleDuration) != 0) + ((flags & kSampleSize) != 0) + ((flags & kSampleFlags) != 0) +
           ((flags & kCompositionOffset) != 0);
}

// One 'trun'; its data start is resolved against the track fragment's base (none: follows).
FragmentRun read_trun(std::span<const std::uint8_t> payload, const FragmentHeader& tfhd,
                      std::optional<std::uint64_t> base, bool first_run, std::size_t& budget) {
    FragmentRun run;
    auto header = full_box(payload);
    if (!header) return run;
    ByteReader& c = header->fields;
    const std::uint32_t flags = header->flags;
    const auto count = c.be32();
    if (!count) return run;
    if (flags & kDataOffset) {
        const auto offset = c.be32();
        if (!offset) return run;
        // The offset is signed and counts from the base. Without a known base the result means
        // nothing and is dropped, which lets parse_moof place the run after the previous one.
        run.data_start = offset_by(base.value_or(0), static_cast<std::int32_t>(*offset));
        if (!base) run.data_start.reset();
    } else if (first_run) {
        run.data_start = base;
    }
    if (flags & kFirstSampleFlags) {
        run.first_flags = c.be32();
        if (!run.first_flags) return run;
    }
    run.flags = flags;
    run.defaults = tfhd.defaults;
    const std::size_t fields = field_count(flags);
    // The declared count is only an upper limit: with 1000 declared, flags 0x000300 and 20 bytes
    // left, 20 / 8 gives 2 samples. This clamp also guarantees that the take below has its bytes.
    // Without per-sample fields, the budget is the only other limit.
    std::size_t wanted = std::min<std::size_t>(*count, budget);
    if (fields != 0) wanted = std::min(wanted, c.remaining() / (4 * fields));
    run.count = static_cast<std::uint32_t>(wanted);
    if (fields != 0) run.fields = Bytes::copy_of(*c.take(wanted * 4 * fields));
    if (flags & kSampleSize) {
        for (std::uint32_t i = 0; i < run.count; ++i) run.bytes += run.sample(i).size;  // < 2^18 * 2^32
    } else {
        run.bytes = std::uint64_t{run.count} * run.defaults.size;
    }
    budget -= wanted;
    return run;
}

}  // namespace

TrunSample FragmentRun::sample(std::uint32_t index) const {
    TAV_CHECK(index < count);
    TrunSample sample;
    sample.duration = defaults.duration;
    sample.size = defaults.size;
    // The first-sample flags apply to sample 0 alone, and give way to per-sample flags when the
    // run stores those too.
    std::uint32_t sample_flags = index == 0 && first_flags ? *first_flags : defaults.flags;
    // With flags 0x000300, sample 2 starts at byte 2 * 4 * 2 = 16: duration at 16, size at 20.
    // next() steps through the fields in stored order, so the four tests below must not be
    // reordered.
    std::size_t at = std::size_t{index} * 4 * field_count(flags);
    const auto next = [&] {
        const std::uint32_t value = load_be32(fields, at);
        at += 4;
        return value;
    };
    if (flags & kSampleDuration) sample.duration = next();
    if (flags & kSampleSize) sample.size = next();
    if (flags & kSampleFlags) sample_flags = next();
    if (flags & kCompositionOffset) sample.composition_offset = static_cast<std::int32_t>(next());
    sample.keyframe = is_sync_sample(sample_flags);
    return sample;
}

// 0x02000000 and 0 count as sync; 0x01010000 fails both tests.
bool is_sync_sample(std::uint32_t sample_flags) {
    const bool non_sync = (sample_flags & 0x00010000) != 0;
    const bool depends_on_others = ((sample_flags >> 24) & 0x3) == 1;
    return !non_sync && !depends_on_others;
}

std::vector<TrackExtends> parse_track_extends(std::span<const std::uint8_t> moov) {
    std::vector<TrackExtends> out;
    const auto mvex = find_child_box(moov, fourcc("mvex"));
    if (!mvex) return out;
    BoxWalk walk(*mvex);
    while (const auto box = walk.next()) {
        if (box->type != fourcc("trex") || out.size() >= kMaxTracks) continue;
        ByteReader c(box->payload);
        const bool header = c.skip(4);  // version and flags
        const auto track_id = c.be32();
        const bool index = c.skip(4);  // sample description index
        const auto duration = c.be32(), size = c.be32(), flags = c.be32();
        // Each field takes four bytes and the cursor only moves forward, so when the last one was
        // read, the track ID, duration and size were too.
        if (!header || !index || !flags) continue;
        out.push_back({*track_id, *duration, *size, *flags});
    }
    return out;
}

std::vector<TrackFragment> parse_moof(std::span<const std::uint8_t> moof, std::uint64_t moof_offset,
                                      std::span<const TrackExtends> defaults) {
    std::vector<TrackFragment> out;
    std::size_t budget = kMaxFragmentSamples;
    // Without an explicit base, a track fragment's data follow those of the one before it.
    std::optional<std::uint64_t> previous_end;
    bool first_traf = true;
    BoxWalk walk(moof);
    while (const auto traf = walk.next()) {
        if (traf->type != fourcc("traf")) continue;
        const auto tfhd_payload = find_child_box(traf->payload, fourcc("tfhd"));
        const auto tfhd = tfhd_payload ? read_tfhd(*tfhd_payload, defaults) : std::nullopt;
        if (!tfhd) continue;
        TrackFragment fragment;
        fragment.track_id = tfhd->track_id;
        // The explicit offset comes first, then the 'moof' start when flagged as base, then the
        // end of the previous track fragment's data, which may be unknown. The first track
        // fragment falls back on the 'moof' start.
        std::optional<std::uint64_t> base = moof_offset;
        if (tfhd->base_data_offset) base = tfhd->base_data_offset;
        else if (!tfhd->base_is_moof && !first_traf) base = previous_end;
        const bool explicit_base = tfhd->base_data_offset || tfhd->base_is_moof;
        first_traf = false;

        std::optional<std::uint64_t> end;  // of the last run's bytes, when known
        BoxWalk children(traf->payload);
        while (const auto box = children.next()) {
            if (box->type == fourcc("tfdt")) {
                if (const auto time = read_tfdt(box->payload)) fragment.base_decode_time = time;
            } else if (box->type == fourcc("trun") && budget > 0) {
                const bool first_run = fragment.runs.empty();
                FragmentRun run = read_trun(box->payload, *tfhd, base, first_run && explicit_base, budget);
                // With a 'moof' at 1000 flagged as base, a first run with offset 500 and 300 bytes
                // covers 1500 to 1800, so a second run without an offset starts at 1800.
                if (!run.data_start && !first_run && end) run.data_start = end;
                // An unknown start makes the end unknown too, instead of keeping the end of an
                // older run.
                end = run.data_start ? std::optional(saturating_add(*run.data_start, run.bytes)) : std::nullopt;
                fragment.runs.push_back(std::move(run));
            } else if (box->type == fourcc("senc") && !fragment.has_senc) {
                // The first 'senc' wins. The 'moof' buffer must outlive the returned fragments, as
                // nothing is copied here.
                fragment.senc = box->payload;
                fragment.has_senc = true;
            }
        }
        previous_end = end;
        out.push_back(std::move(fragment));
    }
    return out;
}

}  // namespace tavrinel::container::isobmff

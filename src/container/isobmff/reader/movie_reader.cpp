/*
 * Walks a 'moov' payload box by box, going down through 'trak', 'mdia', 'minf' and 'stbl' to fill
 * one ParsedTrack per track. parse_moov passes each track the movie timescale seen so far and what
 * is left of the sample budget. parse_trak gathers media fields, tables and edits in whatever
 * order the boxes come, and leaves what depends on several of them until its walk is over.
 */
#include "container/isobmff/reader/movie_reader.hpp"

#include <optional>

#include "core/byte_reader.hpp"
#include "container/isobmff/reader/box_walk.hpp"
#include "container/isobmff/reader/edit_list.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "container/isobmff/reader/sample_entry_reader.hpp"

namespace tavrinel::container::isobmff {

namespace {

// The 32-bit field that 'mvhd', 'tkhd' and 'mdhd' place at offset 20 in version 1 (64-bit times)
// and 12 in the other versions; none when the payload is too short for it.
std::optional<std::uint32_t> versioned_field(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return std::nullopt;
    const std::size_t at = payload[0] == 1 ? 20 : 12;
    // Version 1 needs 24 bytes, the others 16; past this check the dereference below has a value.
    if (payload.size() < at + 4) return std::nullopt;
    ByteReader cursor(payload.subspan(at));
    return static_cast<std::uint32_t>(*cursor.be(4));
}

// These values stand in for a missing 'hdlr' or 'mdhd': such a track is taken as video timed in
// milliseconds.
struct MediaFields {
    std::uint32_t handler = fourcc("vide");
    std::uint32_t timescale = 1000;
};

void read_stbl(std::span<const std::uint8_t> stbl, ParsedTrack& parsed, std::size_t max_samples) {
    // The sample description goes first, since it can set the per-sample IV size that parse_senc
    // is given further down.
    if (stbl.size() >= 8) {
        if (const auto stsd = find_child_box(stbl, fourcc("stsd"))) {
            read_sample_description(*stsd, parsed.track, parsed.protection);
        }
    }
    parsed.samples = parse_stbl(stbl, max_samples);
    // The samples were just replaced, so entries from an earlier 'stbl' must not stay behind and
    // be matched to them.
    parsed.senc.clear();
    if (const auto senc = find_child_box(stbl, fourcc("senc"))) {
        const auto& encryption = parsed.protection.encryption;
        parsed.senc = parse_senc(*senc, encryption ? encryption->per_sample_iv_size : 0);
    }
}

void read_minf(std::span<const std::uint8_t> minf, ParsedTrack& parsed, std::size_t max_samples) {
    BoxWalk walk(minf);
    while (const auto box = walk.next()) {
        if (box->type == fourcc("stbl")) read_stbl(box->payload, parsed, max_samples);
    }
}

void read_mdia(std::span<const std::uint8_t> mdia, MediaFields& media, ParsedTrack& parsed,
               std::size_t max_samples) {
    BoxWalk walk(mdia);
    while (const auto box = walk.next()) {
        if (box->type == fourcc("hdlr") && box->payload.size() >= 12) {
            ByteReader cursor(box->payload.subspan(8));
            media.handler = static_cast<std::uint32_t>(*cursor.be(4));
        } else if (box->type == fourcc("mdhd")) {
            // A timescale of 0 would make a time base that divides by zero: keep the default.
            const auto timescale = versioned_field(box->payload);
            if (timescale && *timescale != 0) media.timescale = *timescale;
        } else if (box->type == fourcc("minf") && box->payload.size() >= 8) {
            read_minf(box->payload, parsed, max_samples);
        }
    }
}

}  // namespace

ParsedTrack parse_trak(std::span<const std::uint8_t> trak, std::uint32_t movie_timescale,
                       std::size_t max_samples) {
    ParsedTrack parsed;
    parsed.movie_timescale = movie_timescale;
    MediaFields media;
    std::vector<EditEntry> edits;
    Mp4Track& track = parsed.track;
    BoxWalk walk(trak.size() >= 8 ? trak : std::span<const std::uint8_t>());
    while (const auto box = walk.next()) {
        if (box->type == fourcc("tkhd") && box->payload.size() >= 16) {
            if (const auto track_id = versioned_field(box->payload)) {
                track.track_id = *track_id;
                // Without the test for 0 the subtraction would wrap to 4294967295.
                track.stream_id = *track_id == 0 ? 0 : *track_id - 1;
            }
        } else if (box->type == fourcc("mdia") && box->payload.size() >= 8) {
            read_mdia(box->payload, media, parsed, max_samples);
        } else if (box->type == fourcc("edts")) {
            const auto elst = find_child_box(box->payload, fourcc("elst"));
            edits = elst ? parse_elst(*elst) : std::vector<EditEntry>();
        }
    }
    // Done after the walk because 'edts' may come before 'mdia', and the edits need both the
    // samples and the media timescale.
    if (!edits.empty() && !parsed.samples.empty()) {
        // One second of preroll for sound, in media ticks: 48000 at a timescale of 48000.
        const std::int64_t preroll = media.handler == fourcc("soun") ? std::int64_t{media.timescale} : 0;
        parsed.samples =
            apply_edit_list(parsed.samples, edits, media.timescale, movie_timescale, max_samples, preroll);
    }
    // A new Mp4Track starts as Avc, so a sound track whose sample entry was not recognised would
    // otherwise be published as video.
    if (media.handler == fourcc("soun") && track.codec_kind != Mp4CodecKind::Aac &&
        track.codec_kind != Mp4CodecKind::Opus) {
        track.codec_kind = Mp4CodecKind::Aac;
    }
    track.time_base = TimeBase{1, media.timescale};
    return parsed;
}

std::vector<ParsedTrack> parse_moov(std::span<const std::uint8_t> moov) {
    std::vector<ParsedTrack> tracks;
    std::uint32_t movie_timescale = 1000;
    std::size_t budget = kMaxMovieSamples;
    BoxWalk walk(moov);
    while (const auto box = walk.next()) {
        if (box->type == fourcc("mvhd")) {
            if (const auto timescale = versioned_field(box->payload)) movie_timescale = *timescale;
        } else if (box->type == fourcc("trak") && tracks.size() < kMaxTracks) {
            tracks.push_back(parse_trak(box->payload, movie_timescale, budget));
            // A first track of 4,000,000 samples leaves 194,304 of the 4,194,304 for the rest. The
            // subtraction relies on parse_trak keeping to the budget it was given; otherwise it
            // would wrap.
            budget -= tracks.back().samples.size();
        }
    }
    return tracks;
}

}  // namespace tavrinel::container::isobmff

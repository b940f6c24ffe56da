#include "container/isobmff/movie_reader.hpp"

#include <optional>

#include "container/bitstream/byte_cursor.hpp"
#include "container/isobmff/box_walk.hpp"
#include "container/isobmff/reader_limits.hpp"
#include "container/isobmff/sample_entry_reader.hpp"

namespace tavrinel::container::isobmff {

namespace {

// The 32-bit field that 'mvhd', 'tkhd' and 'mdhd' place at offset 20 in version 1 (64-bit times)
// and 12 in the other versions; none when the payload is too short for it.
std::optional<std::uint32_t> versioned_field(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return std::nullopt;
    const std::size_t at = payload[0] == 1 ? 20 : 12;
    if (payload.size() < at + 4) return std::nullopt;
    bitstream::ByteCursor cursor(payload.subspan(at));
    return static_cast<std::uint32_t>(*cursor.be(4));
}

struct MediaFields {
    std::uint32_t handler = fourcc("vide");
    std::uint32_t timescale = 1000;
};

void read_minf(std::span<const std::uint8_t> minf, Mp4Track& track, TrackProtection& protection) {
    BoxWalk walk(minf);
    while (const auto box = walk.next()) {
        if (box->type != fourcc("stbl") || box->payload.size() < 8) continue;
        if (const auto stsd = find_child_box(box->payload, fourcc("stsd"))) {
            read_sample_description(*stsd, track, protection);
        }
        // The sample tables of this 'stbl' are read here too, once the reader emits samples.
    }
}

void read_mdia(std::span<const std::uint8_t> mdia, MediaFields& media, Mp4Track& track,
               TrackProtection& protection) {
    BoxWalk walk(mdia);
    while (const auto box = walk.next()) {
        if (box->type == fourcc("hdlr") && box->payload.size() >= 12) {
            bitstream::ByteCursor cursor(box->payload.subspan(8));
            media.handler = static_cast<std::uint32_t>(*cursor.be(4));
        } else if (box->type == fourcc("mdhd")) {
            // A timescale of 0 would make a time base that divides by zero: keep the default.
            const auto timescale = versioned_field(box->payload);
            if (timescale && *timescale != 0) media.timescale = *timescale;
        } else if (box->type == fourcc("minf") && box->payload.size() >= 8) {
            read_minf(box->payload, track, protection);
        }
    }
}

}  // namespace

ParsedTrack parse_trak(std::span<const std::uint8_t> trak, std::uint32_t movie_timescale) {
    ParsedTrack parsed;
    parsed.movie_timescale = movie_timescale;
    MediaFields media;
    Mp4Track& track = parsed.track;
    BoxWalk walk(trak.size() >= 8 ? trak : std::span<const std::uint8_t>());
    while (const auto box = walk.next()) {
        if (box->type == fourcc("tkhd") && box->payload.size() >= 16) {
            if (const auto track_id = versioned_field(box->payload)) {
                track.track_id = *track_id;
                track.stream_id = *track_id == 0 ? 0 : *track_id - 1;
            }
        } else if (box->type == fourcc("mdia") && box->payload.size() >= 8) {
            read_mdia(box->payload, media, track, parsed.protection);
        }
        // 'edts' (the edit list) is read here too, once the reader emits samples.
    }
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
    BoxWalk walk(moov);
    while (const auto box = walk.next()) {
        if (box->type == fourcc("mvhd")) {
            if (const auto timescale = versioned_field(box->payload)) movie_timescale = *timescale;
        } else if (box->type == fourcc("trak") && tracks.size() < kMaxTracks) {
            tracks.push_back(parse_trak(box->payload, movie_timescale));
        }
    }
    return tracks;
}

}  // namespace tavrinel::container::isobmff

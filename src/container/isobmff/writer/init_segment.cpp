/*
 * Writes the boxes that precede the first movie fragment by nesting BoxWriter calls: each helper
 * appends one box, and the lambda passed to it writes the contents before the size is filled in.
 * Inner boxes are therefore complete when the outer size is computed, and the order of the calls
 * is the byte order in the file. Nothing is kept between calls; all values come from the track
 * configurations or the constants below. write_ftyp and write_moov append to the same kind of
 * buffer and are meant to be called in that order.
 */
#include "container/isobmff/writer/init_segment.hpp"

#include <algorithm>
#include <array>

#include "container/isobmff/writer/box_writer.hpp"
#include "container/isobmff/writer/media_timescale.hpp"
#include "container/isobmff/writer/sample_entry.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::isobmff {

namespace {

constexpr std::uint32_t kMovieTimescale = 1000;
// Three 5-bit letters, each less 0x60: u = 21, n = 14, d = 4 give 21 * 1024 + 14 * 32 + 4 =
// 0x55C4.
constexpr std::uint16_t kLanguageUndetermined = 0x55C4;  // "und", packed
constexpr std::uint32_t kTrackEnabledInMovieInPreview = 7;
// The identity transform in row order. The first two diagonal values are 1.0 in 16.16 fixed point,
// the last is 1.0 in 2.30, hence the different constant.
constexpr std::array<std::uint32_t, 9> kUnityMatrix = {0x00010000, 0, 0, 0,         0x00010000,
                                                       0,          0, 0, 0x40000000};

void write_matrix(BoxWriter& out) {
    for (const std::uint32_t value : kUnityMatrix) out.u32(value);
}

// 16.16 fixed point with the integer part held at 65,535.
std::uint32_t fixed_16_16(std::uint32_t value) {
    // 1920 becomes 0x07800000. Without the limit, the shift would drop the high bits of a larger
    // value: 65,536 would come out as 0.
    return std::min<std::uint32_t>(value, 0xFFFF) << 16;
}

bool is_video(Mp4CodecKind kind) { return stream_kind_of(kind) == StreamKind::Video; }

// Looks through all tracks first because the box ends with the next free track_ID. With track_IDs
// 1 and 5 that is 6, and with no tracks it is 1.
void write_mvhd(BoxWriter& out, std::span<const Mp4TrackConfig> tracks) {
    std::uint32_t largest_track_id = 0;
    for (const auto& track : tracks) {
        largest_track_id = std::max(largest_track_id, track_id_of(track.stream_id));
    }
    out.full_box("mvhd", 0, 0, [&] {
        out.u32(0);  // creation_time
        out.u32(0);  // modification_time
        out.u32(kMovieTimescale);
        out.u32(0);           // duration
        out.u32(0x00010000);  // rate 1.0
        out.u16(0x0100);      // volume 1.0
        out.zeros(10);        // reserved
        write_matrix(out);
        out.zeros(24);  // pre_defined
        // next_track_ID: one past the largest, held at the largest value
        out.u32(largest_track_id == 0xFFFFFFFF ? largest_track_id : largest_track_id + 1);
    });
}

void write_tkhd(BoxWriter& out, const Mp4TrackConfig& track) {
    out.full_box("tkhd", 0, kTrackEnabledInMovieInPreview, [&] {
        out.u32(0);  // creation_time
        out.u32(0);  // modification_time
        // The same track_id_of value goes into 'trex' here and into the fragments the muxer opens;
        // it is what links them to this track, so all three have to keep using it.
        out.u32(track_id_of(track.stream_id));
        out.u32(0);       // reserved
        out.u32(0);       // duration
        out.zeros(8);     // reserved
        out.u16(0);       // layer
        out.u16(0);       // alternate_group
        out.u16(0x0100);  // volume
        out.u16(0);       // reserved
        write_matrix(out);
        out.u32(fixed_16_16(track.width));
        out.u32(fixed_16_16(track.height));
    });
}

void write_mdhd(BoxWriter& out, const Mp4TrackConfig& track) {
    const auto clock = media_timescale(track.time_base);
    // The muxer converts sample times with a clock from the same function, so the timescale
    // written here matches the times in its fragments. A time base without a clock stops here.
    TAV_CHECK(clock.has_value());
    out.full_box("mdhd", 0, 0, [&] {
        out.u32(0);  // creation_time
        out.u32(0);  // modification_time
        out.u32(clock->timescale);
        out.u32(0);  // duration
        out.u16(kLanguageUndetermined);
        out.u16(0);  // pre_defined
    });
}

void write_hdlr(BoxWriter& out, const Mp4TrackConfig& track) {
    const bool video = is_video(track.kind);
    out.full_box("hdlr", 0, 0, [&] {
        out.u32(0);  // pre_defined
        out.fourcc(video ? "vide" : "soun");
        out.zeros(12);  // reserved
        // The name is written as a zero-terminated string, so the single zero byte after the loop
        // belongs to it.
        const std::string_view name = video ? "VideoHandler" : "SoundHandler";
        for (const char c : name) out.u8(static_cast<std::uint8_t>(c));
        out.u8(0);
    });
}

// A track that is not video gets the sound header, which matches the handler type chosen in
// write_hdlr by the same test.
void write_media_header(BoxWriter& out, const Mp4CodecKind kind) {
    if (is_video(kind)) {
        out.full_box("vmhd", 0, 1, [&] { out.zeros(8); });  // graphicsmode, opcolor
    } else {
        out.full_box("smhd", 0, 0, [&] { out.zeros(4); });  // balance, reserved
    }
}

// One data reference: the media is in this file.
void write_dinf(BoxWriter& out) {
    out.box("dinf", [&] {
        out.full_box("dref", 0, 0, [&] {
            out.u32(1);
            // Flag 1 says the media is in the same file, which is why the box has no location
            // string and an empty body.
            out.full_box("url ", 0, 1, [] {});
        });
    });
}

// Shared by write_trak and write_stbl. After the sample entry all tables have an entry count of 0,
// but they are still written because the format requires them.
void write_stbl_boxes(BoxWriter& out, const Mp4TrackConfig& track) {
    out.box("stbl", [&] {
        out.full_box("stsd", 0, 0, [&] {
            out.u32(1);
            write_sample_entry(out, track);
        });
        out.full_box("stts", 0, 0, [&] { out.u32(0); });
        out.full_box("stsc", 0, 0, [&] { out.u32(0); });
        out.full_box("stsz", 0, 0, [&] {
            out.u32(0);  // sample_size
            out.u32(0);  // sample_count
        });
        out.full_box("stco", 0, 0, [&] { out.u32(0); });
    });
}

void write_trak(BoxWriter& out, const Mp4TrackConfig& track) {
    out.box("trak", [&] {
        write_tkhd(out, track);
        out.box("mdia", [&] {
            write_mdhd(out, track);
            write_hdlr(out, track);
            out.box("minf", [&] {
                write_media_header(out, track.kind);
                write_dinf(out);
                write_stbl_boxes(out, track);
            });
        });
    });
}

// The presence of this box tells a reader to expect movie fragments. As the default duration, size
// and flags are all 0, the real values have to come from the fragments themselves.
void write_mvex(BoxWriter& out, std::span<const Mp4TrackConfig> tracks) {
    out.box("mvex", [&] {
        for (const auto& track : tracks) {
            out.full_box("trex", 0, 0, [&] {
                out.u32(track_id_of(track.stream_id));
                out.u32(1);  // default_sample_description_index
                out.u32(0);  // default_sample_duration
                out.u32(0);  // default_sample_size
                out.u32(0);  // default_sample_flags
            });
        }
    });
}

}  // namespace

void write_ftyp(std::vector<std::uint8_t>& out, std::span<const Mp4TrackConfig> tracks) {
    BoxWriter w(out);
    // Only the first video track gives a brand; further video tracks of another codec add none.
    const auto video = std::ranges::find_if(
        tracks, [](const Mp4TrackConfig& track) { return is_video(track.kind); });
    w.box("ftyp", [&] {
        w.fourcc("isom");
        w.u32(0x200);  // minor_version
        w.fourcc("isom");
        w.fourcc("iso2");
        // With this brand the box takes 8 + 8 + 4 * 4 = 32 bytes, without it 28.
        if (video != tracks.end()) w.fourcc(sample_entry_type(video->kind));
        w.fourcc("mp41");
    });
}

void write_moov(std::vector<std::uint8_t>& out, std::span<const Mp4TrackConfig> tracks) {
    BoxWriter w(out);
    w.box("moov", [&] {
        write_mvhd(w, tracks);
        // The traks follow the order of the span, not that of the track_IDs.
        for (const auto& track : tracks) write_trak(w, track);
        write_mvex(w, tracks);
    });
}

// Appends the same bytes that the track's 'stbl' has inside moov.
void write_stbl(const Mp4TrackConfig& track, std::vector<std::uint8_t>& out) {
    BoxWriter w(out);
    write_stbl_boxes(w, track);
}

}  // namespace tavrinel::container::isobmff

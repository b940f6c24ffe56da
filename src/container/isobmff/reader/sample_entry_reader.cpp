/*
 * Reads the first entry of an 'stsd' payload into a track's codec kind, size and decoder
 * configuration. read_sample_description picks the path by entry type: clear entries go to
 * read_visual or read_audio, while encrypted ones go through parse_protected_entry, which records
 * the protection, recovers the original format and then uses those same two readers. A clear entry
 * of a type that neither knows leaves the track as it was.
 */
#include "container/isobmff/reader/sample_entry_reader.hpp"

#include <array>
#include <vector>

#include "core/byte_reader.hpp"
#include "core/byte_writer.hpp"
#include "container/isobmff/reader/box_walk.hpp"
#include "container/isobmff/reader/esds_reader.hpp"

namespace tavrinel::container::isobmff {

namespace {


constexpr std::size_t kVisualFields = 78;  // reserved, size, resolution, compressor name, depth
constexpr std::size_t kAudioFields = 28;   // reserved, channels, sample size, sample rate

struct VisualFormat {
    std::uint32_t entry;
    std::uint32_t config;
    Mp4CodecKind kind;
};

// Different entry types can share a configuration box and a kind. read_visual looks rows up by
// entry type, so a further type takes one more row and a larger array size.
constexpr std::array<VisualFormat, 6> kVisualFormats = {{
    {fourcc("avc1"), fourcc("avcC"), Mp4CodecKind::Avc},
    {fourcc("avc3"), fourcc("avcC"), Mp4CodecKind::Avc},
    {fourcc("hvc1"), fourcc("hvcC"), Mp4CodecKind::Hevc},
    {fourcc("hev1"), fourcc("hvcC"), Mp4CodecKind::Hevc},
    {fourcc("av01"), fourcc("av1C"), Mp4CodecKind::Av1},
    {fourcc("vp09"), fourcc("vpcC"), Mp4CodecKind::Vp9},
}};

// The child boxes after an entry's fixed fields; empty when the body ends before them.
std::span<const std::uint8_t> children_after(std::span<const std::uint8_t> body, std::size_t fields) {
    return body.size() > fields ? body.subspan(fields) : std::span<const std::uint8_t>();
}

// A clear visual format read by its reader; false for one that is not known.
bool read_visual(std::uint32_t type, std::span<const std::uint8_t> body, Mp4Track& track) {
    for (const VisualFormat& format : kVisualFormats) {
        if (format.entry != type) continue;
        parse_visual_entry(body, format.config, format.kind, track);
        return true;
    }
    return false;
}

bool read_audio(std::uint32_t type, std::span<const std::uint8_t> body, Mp4Track& track) {
    if (type == fourcc("mp4a")) {
        parse_mp4a_entry(body, track);
        return true;
    }
    if (type == fourcc("Opus")) {
        parse_opus_entry(body, track);
        return true;
    }
    return false;
}

}  // namespace

void read_sample_description(std::span<const std::uint8_t> stsd, Mp4Track& track,
                             TrackProtection& protection) {
    // The eight bytes before the first entry plus that entry's own eight-byte box header make 16;
    // later entries are not read.
    if (stsd.size() < 16) return;
    const auto entry = BoxWalk(stsd.subspan(8)).next();  // after version, flags, entry count
    if (!entry) return;
    if (entry->type == fourcc("encv")) {
        parse_protected_entry(entry->payload, true, track, protection);
    } else if (entry->type == fourcc("enca")) {
        parse_protected_entry(entry->payload, false, track, protection);
    } else if (!read_visual(entry->type, entry->payload, track)) {
        read_audio(entry->type, entry->payload, track);
    }
}

void parse_visual_entry(std::span<const std::uint8_t> body, std::uint32_t config_type,
                        Mp4CodecKind kind, Mp4Track& track) {
    track.codec_kind = kind;
    // Width and height are the 16-bit values at bytes 24 and 26, so 28 bytes let both reads
    // succeed. A shorter body leaves the size as it was.
    if (body.size() >= 28) {
        ByteReader size(body.subspan(24));
        track.width = *size.be16();
        track.height = *size.be16();
    }
    if (const auto config = find_child_box(children_after(body, kVisualFields), config_type)) {
        track.codec_config = Bytes::copy_of(*config);
    }
}

void parse_mp4a_entry(std::span<const std::uint8_t> body, Mp4Track& track) {
    track.codec_kind = Mp4CodecKind::Aac;
    const auto esds = find_child_box(children_after(body, kAudioFields), fourcc("esds"));
    if (!esds) return;
    if (const auto config = audio_specific_config(*esds)) track.codec_config = Bytes::copy_of(*config);
}

// Rebuilds an OpusHead from 'dOps', which stores the same numbers big-endian where OpusHead wants
// little-endian: a pre-skip of 312, stored as 01 38, is written as 38 01. When 'dOps' is missing
// or too short, the kind is still Opus but the configuration stays unchanged.
void parse_opus_entry(std::span<const std::uint8_t> body, Mp4Track& track) {
    track.codec_kind = Mp4CodecKind::Opus;
    const auto dops = find_child_box(children_after(body, kAudioFields), fourcc("dOps"));
    if (!dops || dops->size() < 11) return;
    const std::uint8_t channels = (*dops)[1];
    const std::uint8_t mapping_family = (*dops)[10];
    // Stream count, coupled count and one mapping byte per channel follow a family other than 0.
    const std::size_t mapping_table = mapping_family == 0 ? 0 : 2u + channels;
    // Family 1 with 6 channels needs 2 + 6 = 8 more bytes, so 'dOps' must hold 19 and the finished
    // head is 27 bytes long.
    if (dops->size() < 11 + mapping_table) return;

    ByteReader fields(*dops);
    (void)fields.take(2);  // version, channel count
    std::vector<std::uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, channels};
    head.reserve(19 + mapping_table);
    ByteWriter out(head);
    out.le16(*fields.be16());  // pre-skip
    out.le32(*fields.be32());  // input sample rate
    out.le16(*fields.be16());  // output gain
    out.u8(mapping_family);
    out.bytes(dops->subspan(11, mapping_table));
    track.codec_config = Bytes::adopt(std::move(head));
}

void parse_protected_entry(std::span<const std::uint8_t> body, bool visual, Mp4Track& track,
                           TrackProtection& protection) {
    const auto children = children_after(body, visual ? kVisualFields : kAudioFields);
    // Used when 'frma' is missing or too short: the entry is then read as AVC video or MPEG-4
    // audio.
    std::uint32_t original = visual ? fourcc("avc1") : fourcc("mp4a");
    protection.protected_entry = true;
    protection.scheme = 0;
    if (const auto sinf = find_child_box(children, fourcc("sinf"))) {
        const auto frma = find_child_box(*sinf, fourcc("frma"));
        if (frma && frma->size() >= 4) original = load_be32(*frma, 0);
        const auto schm = find_child_box(*sinf, fourcc("schm"));
        // The scheme type follows four bytes of version and flags; without a long enough 'schm' it
        // stays 0.
        if (schm && schm->size() >= 8) protection.scheme = load_be32(*schm, 4);
    }
    if (visual) {
        // A protected entry keeps the layout of the clear one, so the same body is read again
        // under its original type.
        read_visual(original, body, track);
    } else {
        read_audio(original, body, track);
    }
    // The search is recursive because 'tenc' sits in 'schi' inside 'sinf', not directly among the
    // children. One that cannot be parsed leaves the encryption as it was.
    if (const auto tenc = find_box_recursive(children, fourcc("tenc"))) {
        if (auto encryption = parse_tenc(*tenc)) protection.encryption = *encryption;
    }
}

}  // namespace tavrinel::container::isobmff

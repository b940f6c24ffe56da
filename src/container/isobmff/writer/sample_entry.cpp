#include "container/isobmff/writer/sample_entry.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/byte_reader.hpp"
#include "codec/record_writer.hpp"
#include "container/isobmff/writer/media_timescale.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::isobmff {

namespace {

using codec::RecordWriter;

// Stand-ins for a configuration not known when the initialisation segment is written; decoders
// then take the stream's parameters from the samples.
constexpr std::array<std::uint8_t, 11> kAvccPlaceholder = {0x01, 0x42, 0x00, 0x1E, 0xFF, 0xE1,
                                                           0x00, 0x00, 0x01, 0x00, 0x00};
constexpr std::array<std::uint8_t, 23> kHvccPlaceholder = {
    0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // version, then no profile
    0xF0, 0x00, 0xFC, 0xFC, 0xF8, 0xF8, 0x00, 0x00, 0x03, 0x00};
constexpr std::array<std::uint8_t, 4> kAv1cPlaceholder = {0x81, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 12> kVpccPlaceholder = {0x01, 0x00, 0x00, 0x00, 0x00, 0x0A,
                                                           0x82, 0x02, 0x02, 0x02, 0x00, 0x00};
constexpr std::array<std::uint8_t, 2> kAudioSpecificConfigPlaceholder = {0x12, 0x10};
constexpr std::array<std::uint8_t, 11> kDopsPlaceholder = {0x00, 0x02, 0x0F, 0x00, 0x00, 0x00,
                                                           0xBB, 0x80, 0x00, 0x00, 0x00};

// esds: MPEG-4 audio, an audio stream, nominal bit rates, the predefined SL configuration.
constexpr std::uint8_t kEsDescrTag = 0x03;
constexpr std::uint8_t kDecoderConfigDescrTag = 0x04;
constexpr std::uint8_t kDecSpecificInfoTag = 0x05;
constexpr std::uint8_t kSlConfigDescrTag = 0x06;
constexpr std::uint8_t kObjectTypeMpeg4Audio = 0x40;
constexpr std::uint8_t kStreamTypeAudio = 0x15;
constexpr std::uint32_t kNominalBitrate = 128'000;
constexpr std::size_t kDecoderConfigFixedSize = 13;  // objectType through avgBitrate

constexpr std::array<std::uint8_t, 8> kOpusHeadMagic = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'};
constexpr std::size_t kDopsFixedSize = 11;

std::span<const std::uint8_t> config_or(const Mp4TrackConfig& track,
                                        std::span<const std::uint8_t> placeholder) {
    return track.codec_config.empty() ? placeholder : track.codec_config.span();
}

std::uint16_t saturate16(std::uint32_t value) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF));
}

// Descriptor sizes use the expandable form: 7 bits a byte, high bit set on all but the last.
std::size_t descriptor_size_length(std::size_t size) {
    std::size_t length = 1;
    while (length < 4 && (size >> (7 * length)) != 0) ++length;
    TAV_CHECK((size >> (7 * length)) == 0);
    return length;
}

void write_descriptor_header(BoxWriter& out, std::uint8_t tag, std::size_t size) {
    out.u8(tag);
    for (std::size_t i = descriptor_size_length(size); i-- > 0;) {
        const auto group = static_cast<std::uint8_t>((size >> (7 * i)) & 0x7F);
        out.u8(i == 0 ? group : static_cast<std::uint8_t>(group | 0x80));
    }
}

std::size_t descriptor_total(std::size_t size) { return 1 + descriptor_size_length(size) + size; }

void write_esds(BoxWriter& out, const Mp4TrackConfig& track) {
    const auto info = config_or(track, kAudioSpecificConfigPlaceholder);
    const std::size_t decoder_config = kDecoderConfigFixedSize + descriptor_total(info.size());
    const std::size_t sl_config = descriptor_total(1);
    const std::size_t es = 3 + descriptor_total(decoder_config) + sl_config;
    out.full_box("esds", 0, 0, [&] {
        write_descriptor_header(out, kEsDescrTag, es);
        out.u16(static_cast<std::uint16_t>(track_id_of(track.stream_id)));  // ES_ID
        out.u8(0);                                                          // no optional fields
        write_descriptor_header(out, kDecoderConfigDescrTag, decoder_config);
        out.u8(kObjectTypeMpeg4Audio);
        out.u8(kStreamTypeAudio);
        out.u24(0);  // bufferSizeDB
        out.u32(kNominalBitrate);
        out.u32(kNominalBitrate);
        write_descriptor_header(out, kDecSpecificInfoTag, info.size());
        out.bytes(info);
        write_descriptor_header(out, kSlConfigDescrTag, 1);
        out.u8(2);  // predefined: MP4 files
    });
}

// The dOps payload for an OpusHead header: the same fields, big-endian, version 0. None when the
// bytes are no OpusHead, or a mapping family other than 0 lacks its mapping table.
std::optional<Bytes> dops_from_opus_head(std::span<const std::uint8_t> head) {
    ByteReader cursor(head);
    const auto magic = cursor.take(kOpusHeadMagic.size());
    if (!magic || !std::ranges::equal(*magic, kOpusHeadMagic)) return std::nullopt;
    const auto fields = cursor.take(11);  // version, channels, pre-skip, rate, gain, family
    if (!fields) return std::nullopt;
    const auto& f = *fields;
    const std::uint8_t channels = f[1];
    const std::uint8_t family = f[10];
    // Stream count, coupled count and one mapping byte a channel.
    const std::size_t mapping_size = family == 0 ? 0 : 2 + std::size_t{channels};
    const auto mapping = cursor.take(mapping_size);
    if (!mapping) return std::nullopt;
    RecordWriter dops(kDopsFixedSize + mapping_size);
    dops.put({0, channels, f[3], f[2], f[7], f[6], f[5], f[4], f[9], f[8], family});
    dops.put(*mapping);
    return dops.finish();
}

void write_dops(BoxWriter& out, const Mp4TrackConfig& track) {
    const auto dops = dops_from_opus_head(track.codec_config);
    out.box("dOps", [&] { out.bytes(dops ? dops->span() : std::span(kDopsPlaceholder)); });
}

void write_visual_entry(BoxWriter& out, const Mp4TrackConfig& track, std::string_view config_type,
                        std::span<const std::uint8_t> placeholder) {
    out.box(sample_entry_type(track.kind), [&] {
        out.zeros(6);   // reserved
        out.u16(1);     // data_reference_index
        out.zeros(16);  // pre_defined, reserved, pre_defined
        out.u16(saturate16(track.width));
        out.u16(saturate16(track.height));
        out.u32(0x00480000);  // 72 dpi
        out.u32(0x00480000);
        out.u32(0);       // reserved
        out.u16(1);       // frame_count
        out.zeros(32);    // compressorname
        out.u16(0x0018);  // depth
        out.u16(0xFFFF);  // pre_defined -1
        out.box(config_type, [&] { out.bytes(config_or(track, placeholder)); });
    });
}

// The rate field holds only a 16-bit integer part: the low 16 bits of the timescale.
void write_audio_entry(BoxWriter& out, const Mp4TrackConfig& track) {
    const auto clock = media_timescale(track.time_base);
    TAV_CHECK(clock.has_value());
    out.box(sample_entry_type(track.kind), [&] {
        out.zeros(6);  // reserved
        out.u16(1);    // data_reference_index
        out.zeros(8);  // reserved
        out.u16(2);    // channelcount
        out.u16(16);   // samplesize
        out.zeros(4);  // pre_defined, reserved
        out.u32((clock->timescale & 0xFFFFu) << 16);
        if (track.kind == Mp4CodecKind::Aac) {
            write_esds(out, track);
        } else {
            write_dops(out, track);
        }
    });
}

}  // namespace

std::string_view sample_entry_type(Mp4CodecKind kind) {
    switch (kind) {
        case Mp4CodecKind::Avc: return "avc1";
        case Mp4CodecKind::Hevc: return "hvc1";
        case Mp4CodecKind::Av1: return "av01";
        case Mp4CodecKind::Vp9: return "vp09";
        case Mp4CodecKind::Aac: return "mp4a";
        case Mp4CodecKind::Opus: return "Opus";
    }
    raise_fault("Mp4CodecKind outside its values");
}

void write_sample_entry(BoxWriter& out, const Mp4TrackConfig& track) {
    switch (track.kind) {
        case Mp4CodecKind::Avc: return write_visual_entry(out, track, "avcC", kAvccPlaceholder);
        case Mp4CodecKind::Hevc: return write_visual_entry(out, track, "hvcC", kHvccPlaceholder);
        case Mp4CodecKind::Av1: return write_visual_entry(out, track, "av1C", kAv1cPlaceholder);
        case Mp4CodecKind::Vp9: return write_visual_entry(out, track, "vpcC", kVpccPlaceholder);
        case Mp4CodecKind::Aac:
        case Mp4CodecKind::Opus: return write_audio_entry(out, track);
    }
    raise_fault("Mp4CodecKind outside its values");
}

}  // namespace tavrinel::container::isobmff

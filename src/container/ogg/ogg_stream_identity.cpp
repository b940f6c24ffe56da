/*
 * Matches the packet against the Opus signature and then the Vorbis one, and fills a stream
 * description from fields at fixed offsets. The minimum sizes are tested first, which keeps those
 * offsets inside the packet.
 */
#include "container/ogg/ogg_stream_identity.hpp"

#include <algorithm>
#include <string_view>

#include "container/ogg/ogg_page.hpp"
#include "core/byte_reader.hpp"

namespace tavrinel::container::ogg {
namespace {

constexpr std::string_view kOpusHead = "OpusHead";
constexpr std::size_t kOpusHeadMinSize = 19;
constexpr std::uint32_t kOpusSampleRate = 48000;
// The hex escape stops at the v, which is no hex digit, so the prefix is seven bytes long and
// starts with the byte 1.
constexpr std::string_view kVorbisIdentification = "\x01vorbis";
constexpr std::size_t kVorbisIdentificationMinSize = 30;

bool starts_with(std::span<const std::uint8_t> packet, std::string_view prefix) {
    return packet.size() >= prefix.size() &&
           std::ranges::equal(packet.first(prefix.size()), prefix);
}

StreamInfo audio_stream(Codec codec, std::uint32_t sample_rate, std::uint8_t channels,
                        std::span<const std::uint8_t> header) {
    StreamInfo info;
    info.kind = StreamKind::Audio;
    info.codec = codec;
    info.stream_id = 0;
    info.time_base = {1, sample_rate};
    info.sample_rate = sample_rate;
    info.channels = channels;
    info.codec_config = Bytes::copy_of(header);
    return info;
}

}  // namespace

std::optional<StreamInfo> identify_ogg_stream(std::span<const std::uint8_t> packet) {
    if (packet.size() >= kOpusHeadMinSize && starts_with(packet, kOpusHead)) {
        return audio_stream(Codec::Opus, kOpusSampleRate, packet[9], packet);
    }
    if (packet.size() >= kVorbisIdentificationMinSize &&
        starts_with(packet, kVorbisIdentification)) {
        // The channel count at byte 11 and the little-endian rate at byte 12 follow the signature
        // and a four-byte version. A zero rate would give a time base of 1/0, so it falls through
        // to no stream.
        const auto sample_rate = load_le32(packet, 12);
        if (sample_rate != 0) return audio_stream(Codec::Vorbis, sample_rate, packet[11], packet);
    }
    return std::nullopt;
}

}  // namespace tavrinel::container::ogg

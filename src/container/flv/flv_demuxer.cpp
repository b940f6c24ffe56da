/*
 * Splits pushed FLV bytes into tags and turns audio and video tags into packets. poll_packet draws
 * tags from next_tag, which first gets past the file header, and passes them to video_packet or
 * audio_packet until one yields a packet; script tags, sequence headers and other codecs yield
 * none and are passed over. A sequence header stores the configuration that ensure_stream copies
 * into the stream description, so it has to precede the first frame to appear there. An error
 * releases the buffer, which stops the reader.
 */
#include "container/flv/flv_demuxer.hpp"

#include <algorithm>
#include <array>

#include "core/byte_reader.hpp"

namespace tavrinel::container::flv {

namespace {

constexpr std::size_t kFileHeaderSize = 9;
constexpr std::array<std::uint8_t, 3> kSignature = {'F', 'L', 'V'};

constexpr std::uint8_t kCodecAvc = 7;
// One byte of frame type and codec, one of packet type and three of composition time.
constexpr std::size_t kAvcPrefixSize = 5;
constexpr std::uint8_t kFormatMp3 = 2;
constexpr std::uint8_t kFormatAac = 10;
constexpr std::size_t kAacPrefixSize = 2;

constexpr TimeBase kMilliseconds{1, 1000};

// Tested on the raw byte, before next_tag casts it to FlvTagType.
bool known_tag_type(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(FlvTagType::Audio) ||
           type == static_cast<std::uint8_t>(FlvTagType::Video) ||
           type == static_cast<std::uint8_t>(FlvTagType::Script);
}

// The 24-bit composition time field, sign-extended.
std::int64_t composition_time(std::span<const std::uint8_t> data) {
    // Needs at least 5 bytes of tag data, which video_packet has checked. A field of 0xFFFFD8 is
    // 16777176, and less 16777216 that is -40.
    const auto field = static_cast<std::int64_t>(load_be(data, 2, 3));
    return (field & 0x80'0000) != 0 ? field - (std::int64_t{1} << 24) : field;
}

MediaPacket packet_of(Bytes payload, std::uint32_t stream_id, std::int64_t dts, std::int64_t pts,
                      bool keyframe) {
    MediaPacket packet;
    packet.payload = std::move(payload);
    packet.pts = pts;
    packet.dts = dts;
    packet.stream_id = stream_id;
    packet.keyframe = keyframe;
    return packet;
}

}  // namespace

Status<FlvError> FlvDemuxer::push_bytes(std::span<const std::uint8_t> bytes) {
    // After a stop nothing is parsed again, so nothing is kept.
    if (stopped()) return {};
    if (!input_.append(bytes)) {
        return Err{FlvError::input_limit(input_.held_with(bytes))};
    }
    return {};
}


// True once the header is behind; its data offset may reach far past the bytes held, so what
// it covers is dropped as it arrives instead of being waited for in the buffer.
Result<bool, FlvError> FlvDemuxer::read_header() {
    if (header_parsed_) return true;
    if (input_.size() < kFileHeaderSize) return false;
    ByteReader header(input_.unread());
    // The size check above guarantees nine bytes, exactly what the reads below take, so their
    // results are used without a test.
    const auto signature = header.take(kSignature.size());
    if (!std::ranges::equal(*signature, kSignature)) return Err{FlvError::bad_signature()};
    header.u8();  // version, not checked
    const std::uint8_t flags = *header.u8();
    const std::uint64_t data_offset = *header.be(4);
    // These record what the header claims; streams are created from the tags that arrive.
    has_audio_ = (flags & kFlagAudio) != 0;
    has_video_ = (flags & kFlagVideo) != 0;
    header_parsed_ = true;
    // The offset counts from the start of the file, and nothing has been consumed yet, so the skip
    // covers this header as well as the size field before the first tag.
    input_.skip(data_offset + kPreviousTagSizeSize);
    return true;
}

Result<std::optional<FlvTag>, FlvError> FlvDemuxer::next_tag() {
    const auto header = read_header();
    if (!header) return Err{header.error()};
    if (!*header || input_.size() < kTagHeaderSize) return std::optional<FlvTag>{};

    ByteReader cursor(input_.unread());
    const std::uint8_t type = *cursor.u8();
    // Checked before the size is used, so an unknown type is reported without waiting for the
    // tag's body.
    if (!known_tag_type(type)) return Err{FlvError::unknown_tag_type(type)};
    const std::uint64_t size = *cursor.be(3);
    const auto low = static_cast<std::uint32_t>(*cursor.be(3));
    const std::uint32_t high = *cursor.u8();
    cursor.be(3);  // stream id, ignored
    const auto data = cursor.take(size);
    // Nothing has been consumed, so the next call parses this tag again from its first byte.
    if (!data || cursor.remaining() < kPreviousTagSizeSize) return std::optional<FlvTag>{};

    // The timestamp's top byte is stored after its lower 24 bits: 00 00 10 01 gives 0x01000010.
    // The data is copied here because it is a view of the buffer that the next line consumes from.
    FlvTag tag{static_cast<FlvTagType>(type), (high << 24) | low, Bytes::copy_of(*data)};
    input_.consume(kTagHeaderSize + data->size() + kPreviousTagSizeSize);
    return std::optional<FlvTag>(std::move(tag));
}

Result<std::optional<MediaPacket>, FlvError> FlvDemuxer::poll_packet() {
    while (!stopped()) {
        auto tag = next_tag();
        if (!tag) {
            input_.release();
            return Err{tag.error()};
        }
        // No complete tag is left, so the loop ends without a packet; a tag that merely yields no
        // packet lets it go on to the next one.
        if (!tag.value()) break;
        const FlvTag& current = *tag.value();
        std::optional<MediaPacket> packet;
        if (current.type == FlvTagType::Video) packet = video_packet(current);
        if (current.type == FlvTagType::Audio) packet = audio_packet(current);
        if (packet) return packet;
    }
    return std::optional<MediaPacket>{};
}

std::optional<MediaPacket> FlvDemuxer::video_packet(const FlvTag& tag) {
    const Bytes& data = tag.data;
    // The size test comes first because data[0], data[1] and the composition time are read below.
    if (data.size() < kAvcPrefixSize || (data[0] & 0x0F) != kCodecAvc) return std::nullopt;
    const Bytes payload = data.slice(kAvcPrefixSize, data.size() - kAvcPrefixSize);
    if (data[1] == kAvcSequenceHeader) {
        // A later sequence header replaces the stored configuration and produces no packet.
        video_config_ = payload;
        ensure_stream(kVideoStreamId, Codec::H264);
        return std::nullopt;
    }
    if (data[1] != kAvcNalUnits) return std::nullopt;
    ensure_stream(kVideoStreamId, Codec::H264);
    const std::int64_t dts = tag.timestamp;
    // The tag's time is the decoding time: 1000 with a composition time of 40 is presented at
    // 1040. The first byte's upper half is the frame type, so 0x17 is an AVC keyframe and 0x27 is
    // not.
    return packet_of(payload, kVideoStreamId, dts, dts + composition_time(data.span()),
                     (data[0] >> 4) == 1);
}

std::optional<MediaPacket> FlvDemuxer::audio_packet(const FlvTag& tag) {
    const Bytes& data = tag.data;
    if (data.empty()) return std::nullopt;
    const std::int64_t time = tag.timestamp;
    const std::uint8_t format = data[0] >> 4;
    // MP3 has no packet type byte, so its frame begins right after the format byte.
    if (format == kFormatMp3) {
        ensure_stream(kAudioStreamId, Codec::Mp3);
        return packet_of(data.slice(1, data.size() - 1), kAudioStreamId, time, time, true);
    }
    // AAC needs its second byte, which tells a configuration from a raw frame; other formats are
    // dropped without an error.
    if (format != kFormatAac || data.size() < kAacPrefixSize) return std::nullopt;
    const Bytes payload = data.slice(kAacPrefixSize, data.size() - kAacPrefixSize);
    if (data[1] == kAacSequenceHeader) {
        audio_config_ = payload;
        ensure_stream(kAudioStreamId, Codec::Aac);
        return std::nullopt;
    }
    if (data[1] != kAacRaw) return std::nullopt;
    ensure_stream(kAudioStreamId, Codec::Aac);
    return packet_of(payload, kAudioStreamId, time, time, true);
}

// A stream is described once, from what is known when its first tag arrives; a configuration
// that comes later is kept but does not change the description.
void FlvDemuxer::ensure_stream(std::uint32_t stream_id, Codec codec) {
    const bool known = std::ranges::any_of(
        streams_, [&](const StreamInfo& info) { return info.stream_id == stream_id; });
    if (known) return;
    StreamInfo info;
    info.kind = stream_id == kVideoStreamId ? StreamKind::Video : StreamKind::Audio;
    info.codec = codec;
    info.stream_id = stream_id;
    info.time_base = kMilliseconds;
    // Empty when a frame came before any sequence header, and for MP3 unless an AAC configuration
    // was stored earlier.
    info.codec_config = stream_id == kVideoStreamId ? video_config_ : audio_config_;
    streams_.push_back(std::move(info));
}

}  // namespace tavrinel::container::flv

#include "container/mpeg_audio/mp3_demuxer.hpp"

#include <algorithm>

#include "container/mpeg_audio/mp3_info_frame.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::mpeg_audio {

namespace {


// ID3v2: "ID3", major and minor version, flags, a 28-bit size in four 7-bit bytes; the size
// counts what follows the 10-byte header, and a footer of 10 more bytes is flagged by bit 4.
constexpr std::size_t kId3HeaderSize = 10;
constexpr std::size_t kId3FooterSize = 10;
constexpr std::uint8_t kId3FooterFlag = 0x10;

// The whole tag's length when the bytes begin with a well-formed ID3v2 header.
std::optional<std::uint64_t> id3v2_tag_length(std::span<const std::uint8_t> in) {
    if (in.size() < kId3HeaderSize || in[0] != 'I' || in[1] != 'D' || in[2] != '3') {
        return std::nullopt;
    }
    if (in[3] == 0xFF || in[4] == 0xFF) return std::nullopt;
    std::uint64_t size = 0;
    for (std::size_t i = 6; i < kId3HeaderSize; ++i) {
        if (in[i] >= 0x80) return std::nullopt;
        size = size << 7 | in[i];
    }
    const bool footer = (in[5] & kId3FooterFlag) != 0;
    return kId3HeaderSize + size + (footer ? kId3FooterSize : 0);
}

}  // namespace

Status<MpegAudioError> Mp3Demuxer::push_bytes(std::span<const std::uint8_t> bytes) {
    // After a stop nothing is parsed again, so nothing is kept.
    if (stopped()) return {};
    if (!input_.append(bytes)) {
        return Err{MpegAudioError::input_limit(input_.held_with(bytes))};
    }
    return {};
}


// Encoders commonly put an ID3v2 tag in front of the first frame. Tags are dropped as their
// bytes arrive, so a large declared size never has to fit the buffer.
bool Mp3Demuxer::skipping_leading_tag() {
    if (!streams_.empty()) return false;
    for (;;) {
        if (input_.skipping() > 0) return true;
        const auto in = input_.unread();
        const bool may_be_tag = in.size() < kId3HeaderSize && in.size() >= 3 && in[0] == 'I' &&
                                in[1] == 'D' && in[2] == '3';
        if (may_be_tag) return true;
        const auto length = id3v2_tag_length(in);
        if (!length) return false;
        input_.skip(*length);
    }
}

Result<std::optional<MediaPacket>, MpegAudioError> Mp3Demuxer::poll_packet() {
    if (stopped()) return std::optional<MediaPacket>{};
    auto read = read_frame();
    if (!read) {
        input_.release();
    }
    return read;
}

Result<std::optional<MediaPacket>, MpegAudioError> Mp3Demuxer::read_frame() {
    for (;;) {
        if (skipping_leading_tag() || input_.size() < kHeaderSize) return std::optional<MediaPacket>{};
        const auto header = read_layer3_header(input_.peek(kHeaderSize));
        if (!header) return Err{header.error()};
        if (input_.size() < header->frame_length) return std::optional<MediaPacket>{};
        if (!streams_.empty()) return frame_packet(*header);

        add_stream(*header);
        // Only the stream's first frame can be the encoder's tag; it is not audio.
        if (!is_info_frame(*header, input_.peek(header->frame_length))) return frame_packet(*header);
        input_.consume(header->frame_length);
    }
}

void Mp3Demuxer::add_stream(const Layer3HeaderFields& header) {
    StreamInfo info;
    info.kind = StreamKind::Audio;
    info.codec = Codec::Mp3;
    info.stream_id = kStreamId;
    info.time_base = TimeBase{1, header.sample_rate};
    info.sample_rate = header.sample_rate;
    info.channels = header.channel_mode == kMonoMode ? 1 : 2;
    streams_.push_back(std::move(info));
}

std::optional<MediaPacket> Mp3Demuxer::frame_packet(const Layer3HeaderFields& header) {
    const std::int64_t step = samples_per_frame(header.version);
    MediaPacket packet;
    packet.payload = input_.take(header.frame_length);
    packet.pts = samples_;
    packet.dts = packet.pts;
    packet.duration = step;
    packet.stream_id = kStreamId;
    packet.keyframe = true;
    samples_ = saturating_add(samples_, step);
    return packet;
}

}  // namespace tavrinel::container::mpeg_audio

/*
 * Cuts pushed bytes into AAC frames: push_bytes only buffers, and each poll_packet has read_frame
 * take at most one frame off the front. Nothing is consumed until the whole frame is present and
 * its header accepted, so a poll that comes too early is simply repeated later from the same byte.
 * The first frame also fills in the stream description, which later headers do not change.
 */
#include "container/adts/adts_demuxer.hpp"

#include "codec/adts.hpp"
#include "container/adts/sampling_frequency.hpp"
#include "core/byte_reader.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::adts {

namespace {
constexpr std::size_t kHeaderWithCrcSize = 9;
}  // namespace

Status<AdtsError> AdtsDemuxer::push_bytes(std::span<const std::uint8_t> bytes) {
    // After a stop nothing is parsed again, so nothing is kept.
    if (stopped()) return {};
    if (!input_.append(bytes)) {
        return Err{AdtsError::input_limit(input_.held_with(bytes))};
    }
    return {};
}

Result<std::optional<MediaPacket>, AdtsError> AdtsDemuxer::poll_packet() {
    if (stopped()) return std::optional<MediaPacket>{};
    auto read = read_frame();
    // Releasing the buffer is itself the stop, since stopped() asks the buffer; the next poll
    // therefore answers none instead of repeating the error.
    if (!read) input_.release();
    return read;
}

Result<std::optional<MediaPacket>, AdtsError> AdtsDemuxer::read_frame() {
    const auto in = input_.unread();
    if (in.size() < kHeaderSize) return std::optional<MediaPacket>{};
    // The sync word is twelve set bits: all of the first byte and the upper half of the second.
    if (in[0] != 0xFF || in[1] < 0xF0) return Err{AdtsError::bad_sync()};
    const bool protection_absent = (in[1] & 0x01) != 0;
    const std::size_t header_size = protection_absent ? kHeaderSize : kHeaderWithCrcSize;
    if (in.size() < header_size) return std::optional<MediaPacket>{};
    // frame_length: 13 bits from the fourth byte's low 2 on.
    const auto frame_length = static_cast<std::size_t>(load_be(in, 3, 3) >> 5 & 0x1FFF);
    // The length counts the header too, so a smaller value would make the payload size below wrap
    // around. An equal one gives an empty payload.
    if (frame_length < header_size) return Err{AdtsError::bad_sync()};
    if (in.size() < frame_length) return std::optional<MediaPacket>{};
    const auto index = static_cast<std::uint8_t>((in[2] >> 2) & 0x0F);
    const auto rate = sampling_frequency(index);
    if (!rate) return Err{AdtsError::reserved_index(index)};

    if (streams_.empty()) {
        // The field straddles two bytes: 0x4C then 0x80 gives 0 << 2 | 2, which is 2.
        const auto channels = static_cast<std::uint16_t>((in[2] & 1) << 2 | in[3] >> 6);
        describe(in.first(header_size), *rate, channels);
    }
    input_.consume(header_size);
    MediaPacket packet;
    packet.payload = input_.take(frame_length - header_size);
    // The time is the sample count before this frame: 0, then 1024, then 2048.
    packet.pts = samples_;
    packet.dts = packet.pts;
    packet.duration = kSamplesPerFrame;
    packet.stream_id = kStreamId;
    packet.keyframe = true;
    samples_ = saturating_add(samples_, kSamplesPerFrame);
    return std::optional<MediaPacket>(std::move(packet));
}

// A header from which no AudioSpecificConfig can be made still yields a stream, with an empty
// codec_config.
void AdtsDemuxer::describe(std::span<const std::uint8_t> header, std::uint32_t sample_rate,
                           std::uint16_t channels) {
    StreamInfo info;
    info.kind = StreamKind::Audio;
    info.codec = Codec::Aac;
    info.stream_id = kStreamId;
    info.time_base = TimeBase{1, sample_rate};
    info.sample_rate = sample_rate;
    info.channels = channels;
    // Muxing into MP4 and decoding both need the AudioSpecificConfig.
    info.codec_config =
        codec::adts_header_to_audio_specific_config(header).config.value_or(Bytes{});
    streams_.push_back(std::move(info));
}

}  // namespace tavrinel::container::adts

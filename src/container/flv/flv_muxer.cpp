/*
 * Maps packets to FLV tags by putting a few codec bytes in front of each payload and leaving the
 * tag framing to the tag writer. A registered track starts in the pending state, and its first
 * H.264 or AAC packet brings out the stored configuration as a tag of its own ahead of the media
 * tag. The write methods are const and leave the state alone; push_packet advances it once the
 * tags are in the buffer and cuts the buffer back otherwise. Tracks must be added and the header
 * written before packets are pushed.
 */
#include "container/flv/flv_muxer.hpp"

#include <array>
#include <limits>

#include "core/byte_writer.hpp"

namespace tavrinel::container::flv {

namespace {

constexpr std::uint8_t kAvcKeyframe = 0x17;  // frame type 1, CodecID 7
// Frame type 2, again with CodecID 7 in the low four bits.
constexpr std::uint8_t kAvcInterFrame = 0x27;
constexpr std::uint8_t kAacAudio = 0xAF;  // SoundFormat 10 with the rate, size and type bits
constexpr std::uint8_t kMp3Audio = 0x2F;  // SoundFormat 2, same bits

// The composition time field is a signed 24-bit number.
constexpr std::int64_t kMaxCompositionTime = (std::int64_t{1} << 23) - 1;
constexpr std::int64_t kMinCompositionTime = -(std::int64_t{1} << 23);

// Tag timestamps are unsigned 32-bit; a dts outside that range has no tag time and is written 0.
std::uint32_t tag_timestamp(std::int64_t dts) {
    if (dts < 0 || dts > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) return 0;
    return static_cast<std::uint32_t>(dts);
}

// pts - dts without overflow, clamped to the field so that a large offset never flips sign.
std::int64_t composition_time(std::int64_t pts, std::int64_t dts) {
    // Signed subtraction could overflow, which is undefined; unsigned subtraction of the smaller
    // from the larger gives the exact distance. A pts of 2^63 - 1 with a dts of -1 gives 2^63 here
    // and is clamped to 8,388,607.
    const auto upts = static_cast<std::uint64_t>(pts);
    const auto udts = static_cast<std::uint64_t>(dts);
    if (pts >= dts) {
        const std::uint64_t ahead = upts - udts;
        return ahead > static_cast<std::uint64_t>(kMaxCompositionTime)
                   ? kMaxCompositionTime
                   : static_cast<std::int64_t>(ahead);
    }
    const std::uint64_t behind = udts - upts;
    return behind > static_cast<std::uint64_t>(-kMinCompositionTime)
               ? kMinCompositionTime
               : -static_cast<std::int64_t>(behind);
}

std::array<std::uint8_t, 5> avc_prefix(std::uint8_t frame, std::uint8_t packet_type,
                                       std::int64_t composition) {
    std::array<std::uint8_t, 5> prefix = {frame, packet_type};
    // The mask keeps the low 24 bits of the two's complement form, so an offset of -40 is stored
    // as FF FF D8.
    store_be(prefix, 2, static_cast<std::uint32_t>(composition) & 0xFF'FFFFu, 3);
    return prefix;
}

}  // namespace

Status<FlvMuxAdapterError> FlvMuxer::add_track(const StreamInfo& track) {
    const bool fits = track.is_video()
                          ? track.codec == Codec::H264
                          : track.codec == Codec::Aac || track.codec == Codec::Mp3;
    // Returning before a track is chosen leaves an earlier registration of the same kind in place.
    if (!fits) return Err{FlvMuxAdapterError::no_tag_encoding(track.codec)};
    Track& target = track.is_video() ? video_ : audio_;
    target = Track{TrackState::SequenceHeaderPending, track.codec, track.codec_config};
    return {};
}

Status<FlvMuxAdapterError> FlvMuxer::push_packet(const MediaPacket& packet,
                                                 std::vector<std::uint8_t>& out) {
    Track* track = packet.stream_id == kVideoStreamId   ? &video_
                   : packet.stream_id == kAudioStreamId ? &audio_
                                                        : nullptr;
    if (track == nullptr || track->state == TrackState::None) {
        return Err{FlvMuxAdapterError::no_track(packet.stream_id)};
    }
    // One packet can produce two tags. If the second is refused, the first is already in the
    // buffer, so the rollback needs the size from before both.
    const std::size_t start = out.size();
    const std::uint32_t timestamp = tag_timestamp(packet.dts);
    const auto written = track == &video_ ? write_video(packet, timestamp, out)
                                          : write_audio(packet, timestamp, out);
    if (!written) {
        // The caller sees none of this packet's tags, so its sequence header stays unsent.
        out.resize(start);
        return Err{FlvMuxAdapterError::flv(written.error())};
    }
    // MP3 has no sequence header, so its track stays pending for good; that still counts as
    // registered above, and write_audio does not read the state for MP3.
    if (track->codec != Codec::Mp3) track->state = TrackState::SequenceHeaderSent;
    return {};
}

Status<FlvError> FlvMuxer::write_video(const MediaPacket& packet, std::uint32_t timestamp,
                                       std::vector<std::uint8_t>& out) const {
    if (video_.state == TrackState::SequenceHeaderPending) {
        // The configuration tag takes the timestamp of the packet that triggers it, is marked as a
        // keyframe and has composition time 0.
        const auto prefix = avc_prefix(kAvcKeyframe, kAvcSequenceHeader, 0);
        auto sent = writer_.write_tag(FlvTagType::Video, timestamp, prefix, video_.config, out);
        if (!sent) return sent;
    }
    const auto prefix =
        avc_prefix(packet.keyframe ? kAvcKeyframe : kAvcInterFrame, kAvcNalUnits,
                   composition_time(packet.pts, packet.dts));
    return writer_.write_tag(FlvTagType::Video, timestamp, prefix, packet.payload, out);
}

Status<FlvError> FlvMuxer::write_audio(const MediaPacket& packet, std::uint32_t timestamp,
                                       std::vector<std::uint8_t>& out) const {
    if (audio_.codec == Codec::Mp3) {
        const std::array<std::uint8_t, 1> prefix = {kMp3Audio};
        return writer_.write_tag(FlvTagType::Audio, timestamp, prefix, packet.payload, out);
    }
    if (audio_.state == TrackState::SequenceHeaderPending) {
        const std::array<std::uint8_t, 2> prefix = {kAacAudio, kAacSequenceHeader};
        auto sent = writer_.write_tag(FlvTagType::Audio, timestamp, prefix, audio_.config, out);
        if (!sent) return sent;
    }
    const std::array<std::uint8_t, 2> prefix = {kAacAudio, kAacRaw};
    return writer_.write_tag(FlvTagType::Audio, timestamp, prefix, packet.payload, out);
}

}  // namespace tavrinel::container::flv

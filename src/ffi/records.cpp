/*
 * Converts packets and stream descriptions between the internal types and the flat C records. On
 * the way in, the payload is copied out of the caller's buffer. On the way out, the payload or
 * codec configuration is handed out as a pointer and length first, and the plain fields are then
 * set in a zeroed local record. The caller's record is assigned whole as the last step, so it
 * never holds a mix of old and new fields.
 */
#include "ffi/records.hpp"

#include <iterator>
#include <utility>

#include "ffi/guard.hpp"
#include "ffi/hand_out.hpp"

namespace tavrinel::ffi {

namespace {

// A stream record carries the Codec's number (and codec_from_u32 reads it back).
constexpr std::pair<Codec, std::uint32_t> kCodecConstants[] = {
    {Codec::H264, TAVRINEL_CODEC_H264},
    {Codec::Hevc, TAVRINEL_CODEC_HEVC},
    {Codec::Av1, TAVRINEL_CODEC_AV1},
    {Codec::Vp9, TAVRINEL_CODEC_VP9},
    {Codec::Aac, TAVRINEL_CODEC_AAC},
    {Codec::Opus, TAVRINEL_CODEC_OPUS},
    {Codec::Mp3, TAVRINEL_CODEC_MP3},
    {Codec::Vorbis, TAVRINEL_CODEC_VORBIS},
    {Codec::WebVtt, TAVRINEL_CODEC_WEBVTT},
    {Codec::Tx3g, TAVRINEL_CODEC_TX3G},
    {Codec::RawVideo, TAVRINEL_CODEC_RAW_VIDEO},
    {Codec::RawAudio, TAVRINEL_CODEC_RAW_AUDIO},
    {Codec::Vp8, TAVRINEL_CODEC_VP8},
    {Codec::ProRes422Proxy, TAVRINEL_CODEC_PRORES_422_PROXY},
    {Codec::ProRes422Lt, TAVRINEL_CODEC_PRORES_422_LT},
    {Codec::ProRes422, TAVRINEL_CODEC_PRORES_422},
    {Codec::ProRes422Hq, TAVRINEL_CODEC_PRORES_422_HQ},
    {Codec::ProRes4444, TAVRINEL_CODEC_PRORES_4444},
    {Codec::ProRes4444Xq, TAVRINEL_CODEC_PRORES_4444_XQ},
};
// The first half catches a Codec added without a row, the second a row out of place: each Codec
// and its constant must both equal the row's index. stream_info_to_c depends on this when it casts
// a Codec straight to the C number.
static_assert(std::size(kCodecConstants) == kCodecCount && values_match_c_constants(kCodecConstants));

}  // namespace

std::optional<MediaPacket> packet_from_c(const TavrinelPacket& record) {
    if (bad_data(record.data, record.len)) return std::nullopt;
    MediaPacket packet;
    // With a zero length the packet keeps its default payload, whatever the data pointer is.
    if (record.len != 0) packet.payload = Bytes::copy_of({record.data, record.len});
    packet.pts = record.pts;
    packet.dts = record.dts;
    packet.duration = record.duration;
    packet.stream_id = record.stream_id;
    packet.keyframe = record.keyframe != 0;
    packet.discard = record.discard != 0;
    return packet;
}

namespace {

void fill_packet(const MediaPacket& packet, const HandedBytes& payload, TavrinelPacket& record) {
    TavrinelPacket out{};
    out.stream_id = packet.stream_id;
    out.pts = packet.pts;
    out.dts = packet.dts;
    out.duration = packet.duration;
    out.keyframe = packet.keyframe ? 1 : 0;
    out.discard = packet.discard ? 1 : 0;
    out.data = payload.data;
    out.len = payload.len;
    record = out;
}

}  // namespace

void packet_to_c(const MediaPacket& packet, TavrinelPacket& record) {
    fill_packet(packet, hand_out_bytes(packet.payload), record);
}

void move_packet_to_c(MediaPacket&& packet, TavrinelPacket& record) {
    // Only the payload member is moved from, so fill_packet can still read the packet's times and
    // flags afterwards.
    const HandedBytes payload = hand_out_bytes(std::move(packet.payload));
    fill_packet(packet, payload, record);
}

void stream_info_to_c(const StreamInfo& info, TavrinelStreamInfo& record) {
    const HandedBytes config = hand_out_bytes(info.codec_config);
    TavrinelStreamInfo out{};
    out.stream_id = info.stream_id;
    out.codec = static_cast<std::uint32_t>(info.codec);
    out.timebase = time_base_to_c(info.time_base);
    // The fields of the other media type stay at zero: an audio stream reports width 0 and height
    // 0, a video stream sample_rate 0 and channels 0.
    if (info.is_video()) {
        out.is_video = 1;
        out.width = info.width;
        out.height = info.height;
    } else {
        out.sample_rate = info.sample_rate;
        out.channels = info.channels;
    }
    out.codec_config = config.data;
    out.codec_config_len = config.len;
    record = out;
}

}  // namespace tavrinel::ffi

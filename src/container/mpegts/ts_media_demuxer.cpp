/*
 * Presents TsDemuxer's output in the container-neutral types. After each poll of the reader the
 * stream descriptions are brought up to date before the result is looked at, so a packet's
 * description is available from streams() once the packet is returned. Packets are then matched
 * against those descriptions and converted.
 */
#include "container/mpegts/ts_media_demuxer.hpp"

#include <algorithm>

namespace tavrinel::container::mpegts {

namespace {
constexpr TimeBase kNinetyKilohertz{1, 90000};
}  // namespace

StreamInfo ts_stream_info(const TsStream& stream) {
    StreamInfo info;
    info.kind = is_video(stream.kind) ? StreamKind::Video : StreamKind::Audio;
    switch (stream.kind) {
        case TsStreamKind::H264: info.codec = Codec::H264; break;
        case TsStreamKind::Hevc: info.codec = Codec::Hevc; break;
        case TsStreamKind::AacAdts: info.codec = Codec::Aac; break;
        case TsStreamKind::Mp3: info.codec = Codec::Mp3; break;
    }
    info.stream_id = stream.pid;
    info.time_base = kNinetyKilohertz;
    return info;
}

Result<std::optional<MediaPacket>, TsError> TsMediaDemuxer::poll_packet() {
    for (;;) {
        auto polled = reader_.poll_pes();
        // Done ahead of the error return too, because the same poll may have read a new PMT before
        // it met the damage.
        refresh_stream_infos();
        // The reader has passed over what it could not read.
        if (!polled.ok()) return Err{polled.error()};
        if (!polled.value()) return std::optional<MediaPacket>{};
        if (!described(polled.value()->pid)) continue;
        return std::optional<MediaPacket>(to_media_packet(std::move(*polled.value())));
    }
}

std::vector<MediaPacket> TsMediaDemuxer::finish() {
    refresh_stream_infos();
    std::vector<MediaPacket> packets;
    for (TsPesPacket& packet : reader_.finish()) {
        // A PES packet begun under an earlier PMT can belong to a PID the latest one no longer
        // lists; it has no description and is left out.
        if (described(packet.pid)) packets.push_back(to_media_packet(std::move(packet)));
    }
    return packets;
}

void TsMediaDemuxer::refresh_stream_infos() {
    // PMTs are repeated throughout a stream; an unchanged list leaves infos_ untouched.
    if (reader_.streams() == described_) return;
    described_ = reader_.streams();
    infos_.clear();
    for (const TsStream& stream : described_) infos_.push_back(ts_stream_info(stream));
}

bool TsMediaDemuxer::described(std::uint16_t pid) const {
    return std::any_of(described_.begin(), described_.end(),
                       [pid](const TsStream& s) { return s.pid == pid; });
}

MediaPacket TsMediaDemuxer::to_media_packet(TsPesPacket&& packet) {
    MediaPacket media;
    media.payload = std::move(packet.payload);
    media.pts = static_cast<std::int64_t>(packet.pts);
    // A PES packet without a DTS is decoded at its PTS: a pts of 90000 alone gives 90000, one
    // second, for both.
    media.dts = static_cast<std::int64_t>(packet.dts.value_or(packet.pts));
    media.stream_id = packet.pid;
    media.keyframe = packet.keyframe;
    return media;
}

}  // namespace tavrinel::container::mpegts

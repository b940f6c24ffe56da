#pragma once
// The generic demuxer: one reader behind push, poll and the stream list, for MP4 (plain or
// fragmented, with Common Encryption) or WebM. The format is fixed at construction; the input is
// never sniffed. Malformed input is the reader's business: a push never fails, and what the
// reader cannot use simply yields no streams or packets.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "container/webm/webm_demuxer.hpp"
#include "container/webm/webm_track.hpp"
#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"

namespace tavrinel::container::generic {

enum class ContainerFormat : std::uint8_t { Mp4, WebM };

// The stream id of a WebM track number: the number itself, or 4294967295 when it is larger.
std::uint32_t webm_stream_id(std::uint64_t track_number);

// The time base of WebM packet times: TimecodeScale nanoseconds (a scale of 0 counts as 1).
TimeBase webm_time_base(std::uint64_t timecode_scale);

// The description of a WebM track; none when its CodecID names no codec. The CodecPrivate is the
// codec configuration of video and audio tracks alike (audio decoders need it: AAC, Vorbis and
// Opus carry their setup there); empty when the track has none.
std::optional<StreamInfo> webm_stream_info(const webm::WebMTrack& track, TimeBase time_base);

class ContainerDemuxer {
public:
    explicit ContainerDemuxer(ContainerFormat format);

    ContainerFormat format() const;

    // Hands the bytes to the reader (an empty slice is allowed) and brings the stream list up to
    // date: MP4 rebuilds it only when the reader's track count changed, WebM after every push.
    void push_bytes(std::span<const std::uint8_t> data);

    // The oldest packet the reader has ready; none until more input arrives. WebM frames of a
    // track without a description are dropped here.
    std::optional<MediaPacket> poll_packet();

    // In the reader's track order; empty until the reader knows a track.
    const std::vector<StreamInfo>& streams() const { return streams_; }

    // MP4 only: the one key for every protected track, used for samples emitted by later pushes;
    // the key replaced or cleared is wiped. False on a WebM demuxer, which then changes nothing.
    bool set_decryption_key(std::span<const std::uint8_t, 16> key);
    bool clear_decryption_key();

private:
    void refresh_mp4_streams(const isobmff::IsoBmffDemuxer& reader);
    void rebuild_webm_streams(const webm::WebMDemuxer& reader);
    std::optional<MediaPacket> poll_webm(webm::WebMDemuxer& reader);
    bool described(std::uint32_t stream_id) const;

    std::variant<isobmff::IsoBmffDemuxer, webm::WebMDemuxer> reader_;
    std::vector<StreamInfo> streams_;
};

}  // namespace tavrinel::container::generic

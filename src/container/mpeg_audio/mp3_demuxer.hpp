#pragma once
// MPEG audio Layer III bytes to bare frame bodies, one packet each. The format carries no times,
// so packets count samples (1152 a frame for MPEG-1, 576 for MPEG-2 and 2.5) in the time base
// 1/sample rate. ID3v2 tags ahead of the first frame are skipped; after that a frame must begin at
// the first unread byte (there is no search for a sync word), and bytes that are not a frame stop
// the packet flow for good.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/mpeg_audio/mp3_frame_header.hpp"
#include "container/mpeg_audio/mpeg_audio_error.hpp"
#include "core/bytes.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::mpeg_audio {

struct Mp3FrameFields {
    MpegVersion version = MpegVersion::Mpeg1;
    std::uint16_t kbps = 0;
    std::uint32_t sample_rate = 0;
    std::uint8_t channel_mode = 0;

    friend bool operator==(const Mp3FrameFields&, const Mp3FrameFields&) = default;
};

struct Mp3Frame {
    Mp3FrameFields header;
    Bytes body;  // without the header and its CRC
};

class Mp3Demuxer {
public:
    // Unread input held at most, far above one frame (under 3 KiB). A host that pushes more
    // without polling is refused rather than let the buffer grow without end.
    static constexpr std::size_t kMaxUnreadBytes = std::size_t{64} << 20;
    static constexpr std::uint32_t kStreamId = 0;

    // Appends to the unread input; refused, appending nothing, past kMaxUnreadBytes.
    Status<MpegAudioError> push_bytes(std::span<const std::uint8_t> bytes);

    // The frame at the front, none while more bytes are needed, or the error at the front (its
    // bytes stay).
    Result<std::optional<Mp3Frame>, MpegAudioError> poll_frame();

    // The next frame as a packet; none when more bytes are needed or the flow has stopped.
    std::optional<MediaPacket> poll_packet();

    // The one stream, once the first frame was read.
    const std::vector<StreamInfo>& streams() const { return streams_; }
    // The fields of the last frame read.
    const std::optional<Mp3FrameFields>& last_header() const { return last_header_; }

private:
    std::span<const std::uint8_t> unread() const;
    void consume(std::size_t count);
    // Drops `count` bytes: those buffered now and the rest as they arrive.
    void skip(std::uint64_t count);
    // True while a leading ID3v2 tag is being skipped or more bytes are needed to tell.
    bool skipping_leading_tag();

    std::vector<std::uint8_t> input_;
    std::size_t head_ = 0;    // input_ before head_ is consumed
    std::uint64_t skip_ = 0;  // tag bytes still to drop as they arrive
    std::optional<Mp3FrameFields> last_header_;
    std::vector<StreamInfo> streams_;
    std::uint64_t samples_ = 0;
};

}  // namespace tavrinel::container::mpeg_audio

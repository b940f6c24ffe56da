#pragma once
// MPEG audio Layer III bytes to frames, one packet each: the whole frame, header and CRC
// included, as an MP3 decoder takes it. The format carries no times,
// so packets count samples (1152 a frame for MPEG-1, 576 for MPEG-2 and 2.5) in the time base
// 1/sample rate. ID3v2 tags ahead of the first frame are skipped, and so is the first frame when
// it is the encoder's Xing, Info or VBRI tag rather than audio (it still describes the stream);
// after that a frame must begin at the first unread byte (there is no search for a sync word), and
// a later frame that names such a tag is audio like any other. Bytes that are not a frame are
// reported once by poll_packet and stop the reader for good: what it held is dropped, and so is
// every later push.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/mpeg_audio/mp3_frame_header.hpp"
#include "container/mpeg_audio/mpeg_audio_error.hpp"
#include "core/media_packet.hpp"
#include "core/push_buffer.hpp"
#include "core/push_reader.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::mpeg_audio {

class Mp3Demuxer {
public:
    using Error = MpegAudioError;

    // Unread input held at most, far above one frame (under 3 KiB). A host that pushes more
    // without polling is refused rather than let the buffer grow without end.
    static constexpr std::size_t kMaxUnreadBytes = std::size_t{64} << 20;
    static constexpr std::uint32_t kStreamId = 0;

    // Appends to the unread input; refused, appending nothing, past kMaxUnreadBytes.
    Status<MpegAudioError> push_bytes(std::span<const std::uint8_t> bytes);

    // The frame at the front as a packet, none while more bytes are needed (or once stopped), or
    // the error at the front, after which the reader is stopped.
    Result<std::optional<MediaPacket>, MpegAudioError> poll_packet();

    // The one stream, once the first frame was read.
    const std::vector<StreamInfo>& streams() const { return streams_; }
    bool stopped() const { return input_.released(); }

private:
    Result<std::optional<MediaPacket>, MpegAudioError> read_frame();
    // The stream as the first frame describes it.
    void add_stream(const Layer3HeaderFields& header);
    // The whole frame at the front, which `header` describes and which is buffered, as a packet.
    std::optional<MediaPacket> frame_packet(const Layer3HeaderFields& header);
    // True while a leading ID3v2 tag is being skipped or more bytes are needed to tell.
    bool skipping_leading_tag();

    PushBuffer input_{kMaxUnreadBytes};
    std::vector<StreamInfo> streams_;
    std::int64_t samples_ = 0;  // before the next frame; held at the limit, never wrapped
};

static_assert(PushReader<Mp3Demuxer>);

}  // namespace tavrinel::container::mpeg_audio

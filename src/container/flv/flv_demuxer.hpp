#pragma once
// FLV bytes to packets: H.264 video as stream 0, AAC or MP3 audio as stream 1, both in
// milliseconds (time base 1/1000) exactly as the tags carry them. Bytes are pushed in pieces of
// any size; a tag is read once it is complete. Input it cannot parse is reported once by
// poll_packet and stops the reader for good: what it held is dropped, and so is every later push.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/flv/flv_error.hpp"
#include "container/flv/flv_tag.hpp"
#include "core/bytes.hpp"
#include "core/codec.hpp"
#include "core/media_packet.hpp"
#include "core/push_buffer.hpp"
#include "core/push_reader.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::flv {

class FlvDemuxer {
public:
    using Error = FlvError;

    // Unread input held at most: four tags of the largest size a tag can declare. A host that
    // pushes more without polling is refused rather than let the buffer grow without end.
    static constexpr std::size_t kMaxUnreadBytes = std::size_t{64} << 20;

    // Appends to the unread input; refused, appending nothing, past kMaxUnreadBytes.
    Status<FlvError> push_bytes(std::span<const std::uint8_t> bytes);

    // The next packet, none while more bytes are needed (or once stopped), or the error at the
    // front, after which the reader is stopped.
    Result<std::optional<MediaPacket>, FlvError> poll_packet();

    // Streams in order of discovery: each appears with its first tag.
    const std::vector<StreamInfo>& streams() const { return streams_; }
    bool stopped() const { return input_.released(); }

private:
    // Drops `count` bytes: those buffered now and the rest as they arrive.
    Result<bool, FlvError> read_header();
    Result<std::optional<FlvTag>, FlvError> next_tag();
    std::optional<MediaPacket> video_packet(const FlvTag& tag);
    std::optional<MediaPacket> audio_packet(const FlvTag& tag);
    void ensure_stream(std::uint32_t stream_id, Codec codec);

    PushBuffer input_{kMaxUnreadBytes};
    bool header_parsed_ = false;
    bool has_audio_ = false;  // the header's presence bits, kept for what they say
    bool has_video_ = false;
    std::vector<StreamInfo> streams_;
    Bytes video_config_;
    Bytes audio_config_;
};

static_assert(PushReader<FlvDemuxer>);

}  // namespace tavrinel::container::flv

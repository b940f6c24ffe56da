#pragma once
// The interface through which a decode session drives its video decode backend. One thread uses
// a decoder at a time; every operation completes on the calling thread.

#include <optional>

#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/video_frame.hpp"
#include "decoder/decode_error.hpp"

namespace tavrinel::decoder {

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;

    // The decoder's current description of its stream.
    virtual const StreamInfo& stream_info() const = 0;
    virtual Status<DecodeError> push_packet(const MediaPacket& packet) = 0;
    // The oldest decoded picture, none when nothing is ready.
    virtual Result<std::optional<VideoFrame>, DecodeError> poll_frame() = 0;
    // The end of input: drains what the backend still holds; later pushes answer Closed.
    virtual Status<DecodeError> flush() = 0;
};

}  // namespace tavrinel::decoder

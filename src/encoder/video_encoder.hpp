#pragma once
// The interface through which encode sessions and exports drive a video encoder. Push/poll:
// encode hands one frame over, poll_packet takes the oldest ready packet, finish ends the input.

#include <cstdint>
#include <optional>

#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/video_frame.hpp"
#include "encoder/encode_error.hpp"

namespace tavrinel::encoder {

class VideoEncoder {
public:
    virtual ~VideoEncoder() = default;

    // The current description; valid until the next call on the encoder.
    virtual const StreamInfo& stream_info() const = 0;
    // The frame is borrowed: what the encoder needs of it is copied or referenced before return.
    virtual Status<EncodeError> encode(const VideoFrame& frame) = 0;
    virtual Result<std::optional<MediaPacket>, EncodeError> poll_packet() = 0;
    virtual Status<EncodeError> finish() = 0;
    // No encoder changes its bitrate while running.
    virtual Status<EncodeError> set_bitrate(std::uint32_t /*bits_per_second*/) {
        return Err(EncodeError::unsupported());
    }
};

}  // namespace tavrinel::encoder

#pragma once
// Audio blocks of the configured format to packets of the output stream, sharing the payload
// rather than copying it.

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "core/audio_frame.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/sample_format.hpp"
#include "core/stream_info.hpp"
#include "sw/pcm/pcm_error.hpp"

namespace tavrinel::sw::pcm {

class PcmEncodeSession {
public:
    // `stream_info` describes the output stream; its stream id is stamped on every packet.
    PcmEncodeSession(StreamInfo stream_info, std::uint32_t sample_rate, std::uint16_t channels,
                     SampleFormat format)
        : stream_info_(std::move(stream_info)),
          sample_rate_(sample_rate),
          channels_(channels),
          format_(format) {}

    // Checks in this order: Closed, FormatMismatch, RateMismatch, ChannelMismatch; then queues
    // a keyframe packet with the block's payload, pts (as dts too) and duration.
    Status<PcmError> push_frame(const AudioFrame& frame);
    std::optional<MediaPacket> poll_packet();
    // Refuses further pushes; queued packets stay pollable.
    void close() { closed_ = true; }
    const StreamInfo& stream_info() const { return stream_info_; }

private:
    std::deque<MediaPacket> packets_;
    StreamInfo stream_info_;
    std::uint32_t sample_rate_;
    std::uint16_t channels_;
    SampleFormat format_;
    bool closed_ = false;
};

}  // namespace tavrinel::sw::pcm

#pragma once
// Raw Opus packets (no container framing) to blocks of interleaved 32-bit float PCM through
// libopus. A push decodes at once and queues the block; a poll hands out the oldest.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio_frame.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"
#include "sw/opus/opus_error.hpp"

struct OpusDecoder;

namespace tavrinel::sw::opus {

struct OpusDecodeConfig {
    TimeBase time_base;  // the longest Opus frame, e.g. 1/50 for 20 ms, 3/25 for 120 ms
    std::uint32_t sample_rate = 48000;
    std::uint16_t channels = 2;
};

class OpusDecodeSession {
public:
    // InvalidFrameDuration for a time base that gives no whole frame of 1 sample to 120 ms, or
    // one that is not a whole number of 2.5 ms; Libopus when libopus refuses the rate or channel
    // count.
    static Result<OpusDecodeSession, OpusError> open(const OpusDecodeConfig& config);

    // Decodes the payload (empty: libopus conceals a lost packet) into one block carrying the
    // packet's pts and duration. Closed once closed; Libopus for a packet libopus refuses or one
    // longer than libopus's signed 32-bit count. A failed push queues nothing.
    Status<OpusError> push_packet(const MediaPacket& packet);
    std::optional<AudioFrame> poll_frame();

    // Set by the owner when its input ends; queued blocks stay pollable.
    void close() { closed_ = true; }
    const StreamInfo& stream_info() const { return stream_info_; }
    std::uint64_t frame_size() const { return frame_size_; }

private:
    struct Destroy {
        void operator()(OpusDecoder* decoder) const;
    };

    OpusDecodeSession() = default;

    std::vector<float> scratch_;
    std::deque<AudioFrame> frames_;
    StreamInfo stream_info_;
    std::unique_ptr<OpusDecoder, Destroy> decoder_;
    std::uint64_t frame_size_ = 0;
    std::uint32_t sample_rate_ = 0;
    std::uint16_t channels_ = 0;
    bool closed_ = false;
};

}  // namespace tavrinel::sw::opus

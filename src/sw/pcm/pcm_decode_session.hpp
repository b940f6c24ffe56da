#pragma once
// Packets whose payload is already PCM to audio blocks of the configured format, sharing the
// payload rather than copying it.

#include <cstdint>
#include <deque>
#include <optional>

#include "core/audio_frame.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/sample_format.hpp"
#include "sw/pcm/pcm_error.hpp"

namespace tavrinel::sw::pcm {

class PcmDecodeSession {
public:
    PcmDecodeSession(std::uint32_t sample_rate, std::uint16_t channels, SampleFormat format)
        : sample_rate_(sample_rate), channels_(channels), format_(format) {}

    // Queues a block with the packet's payload, pts and duration, stamped with the configured
    // format; the payload's length is not checked against it. Closed once closed.
    Status<PcmError> push_packet(const MediaPacket& packet);
    std::optional<AudioFrame> poll_frame();
    // Refuses further pushes; queued blocks stay pollable.
    void close() { closed_ = true; }

private:
    std::deque<AudioFrame> frames_;
    std::uint32_t sample_rate_;
    std::uint16_t channels_;
    SampleFormat format_;
    bool closed_ = false;
};

}  // namespace tavrinel::sw::pcm

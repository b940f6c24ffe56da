#pragma once
// Fixed-size blocks of interleaved 32-bit float PCM to raw Opus packets through libopus. Every
// pushed block holds exactly one Opus frame; the session neither splits nor gathers samples.

#include <array>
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

struct OpusEncoder;

namespace tavrinel::sw::opus {

enum class OpusApplication : std::uint8_t {
    Voip = 0,                // libopus 2048
    Audio = 1,               // libopus 2049
    RestrictedLowDelay = 2,  // libopus 2051
};

struct OpusEncodeConfig {
    std::optional<std::uint32_t> bitrate;  // bits per second; none leaves libopus's choice
    TimeBase time_base;                    // the duration of one Opus frame
    std::uint32_t sample_rate = 48000;
    std::uint16_t channels = 2;
    bool inband_fec = false;
    OpusApplication application = OpusApplication::Audio;
    std::uint8_t packet_loss_percent = 0;  // only with inband_fec
};

// The largest packet one encode call may write.
inline constexpr std::size_t kOpusPacketCapacity = 4000;

class OpusEncodeSession {
public:
    // InvalidFrameDuration for a time base that gives no whole frame of 1 sample to 120 ms;
    // Libopus when libopus refuses the format or a control request. A bitrate above the signed
    // 32-bit range is passed as its largest value.
    static Result<OpusEncodeSession, OpusError> open(const OpusEncodeConfig& config);

    // Checks in this order: Closed, UnsupportedSampleFormat (not F32), FormatMismatch (rate or
    // channels), FrameSizeMismatch (not one frame exactly); then encodes one packet carrying the
    // frame's pts and duration. Libopus when libopus refuses; a failed push queues nothing.
    Status<OpusError> push_frame(const AudioFrame& frame);
    std::optional<MediaPacket> poll_packet();
    // Refuses further pushes; queued packets stay pollable. Never fails.
    void finish() { closed_ = true; }

    const StreamInfo& stream_info() const { return stream_info_; }
    std::uint64_t frame_size() const { return frame_size_; }
    // The "OpusHead" a container stores for this stream (channel mapping family 0): the channels,
    // the input rate and the encoder's lookahead as pre-skip, so players trim only the samples
    // the encoder added. The stream's own description keeps an empty configuration.
    Bytes identification_header() const;

private:
    struct Destroy {
        void operator()(OpusEncoder* encoder) const;
    };

    OpusEncodeSession() = default;

    std::vector<float> staging_;
    std::unique_ptr<std::array<std::uint8_t, kOpusPacketCapacity>> packet_buffer_;
    std::deque<MediaPacket> packets_;
    StreamInfo stream_info_;
    std::unique_ptr<OpusEncoder, Destroy> encoder_;
    std::uint64_t frame_size_ = 0;
    std::uint32_t sample_rate_ = 0;
    std::uint16_t channels_ = 0;
    bool closed_ = false;
};

}  // namespace tavrinel::sw::opus

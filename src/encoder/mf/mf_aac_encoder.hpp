#pragma once
// AAC through the Microsoft AAC encoder transform of Media Foundation: interleaved PCM (float
// converted to 16-bit, or 16- and 32-bit integers passed on) in, AAC packets out, the
// AudioSpecificConfig from the transform's output type.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/audio_frame.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "encoder/audio_encoder.hpp"
#include "encoder/encode_error.hpp"

namespace tavrinel::encoder::mf {

class MfAacEncoder {
public:
    // InvalidInput for a zero denominator, rate or channel count; BackendFailure for a failed
    // Media Foundation step or no offered output type of the configured rate and channels.
    static Result<MfAacEncoder, EncodeError> open(const AudioEncodeConfig& config);

    MfAacEncoder(MfAacEncoder&&) noexcept;
    MfAacEncoder& operator=(MfAacEncoder&&) noexcept;
    ~MfAacEncoder();

    // The frame's rate and channels must be the encoder's; F32 is clamped to [-1, 1] and scaled
    // to 16 bits (NaN as 0); whole sample frames only.
    Status<EncodeError> push_pcm(const AudioFrame& frame);
    std::optional<MediaPacket> poll_packet();
    const StreamInfo& stream_info() const;
    // End of stream and drain; a second call does nothing.
    Status<EncodeError> flush();

    struct State;

private:
    explicit MfAacEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// One float sample as 16-bit PCM: clamped to [-1, 1], times 32767, rounded half away from zero;
// NaN gives 0.
std::int16_t f32_to_s16(float sample);

}  // namespace tavrinel::encoder::mf

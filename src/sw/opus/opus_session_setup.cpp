/*
 * Validates frame durations with integer arithmetic and wraps libopus's lengths and codes for both
 * sessions. The decoder's check builds on the general one and relies on it having ruled out a zero
 * sample rate.
 */
#include "sw/opus/opus_session_setup.hpp"

#include <opus.h>

namespace tavrinel::sw::opus {

Result<std::uint64_t, OpusError> opus_frame_size(TimeBase time_base, std::uint32_t sample_rate) {
    const OpusError refused =
        OpusError::invalid_frame_duration(time_base.num, time_base.den, sample_rate);
    if (time_base.den == 0) return Err(refused);
    // Tests for overflow by division before multiplying; the zero test keeps that division valid.
    if (sample_rate != 0 && time_base.num > UINT64_MAX / sample_rate) return Err(refused);
    const std::uint64_t p = std::uint64_t{sample_rate} * time_base.num;
    // At 48000 Hz, 1/50 gives 48000 % 50 = 0 and a frame of 960, while 1/7 leaves a remainder and
    // is refused. The second test catches a product of 0, which divides evenly but holds no
    // sample.
    if (p % time_base.den != 0 || p < time_base.den) return Err(refused);
    const std::uint64_t frame_size = p / time_base.den;
    // frame_size / sample_rate > 120 / 1000, in integers (frame_size <= p < 2^64 / 1000 checked
    // first so the product cannot wrap).
    if (frame_size > UINT64_MAX / 1000 ||
        frame_size * 1000 > std::uint64_t{sample_rate} * kMaxFrameMilliseconds) {
        return Err(refused);
    }
    return frame_size;
}

Result<std::uint64_t, OpusError> opus_decode_frame_size(TimeBase time_base, std::uint32_t sample_rate) {
    auto frame_size = opus_frame_size(time_base, sample_rate);
    if (!frame_size) return frame_size;
    // frame_size / sample_rate = k × 1/400 s; frame_size is at most 120 ms of samples, so the
    // product stays far inside 64 bits.
    if (*frame_size * kShortestOpusFramesPerSecond % sample_rate != 0) {
        return Err(OpusError::invalid_frame_duration(time_base.num, time_base.den, sample_rate));
    }
    return frame_size;
}

StreamInfo opus_stream_info(TimeBase time_base, std::uint32_t sample_rate, std::uint16_t channels) {
    StreamInfo info;
    info.kind = StreamKind::Audio;
    info.codec = Codec::Opus;
    info.time_base = time_base;
    info.sample_rate = sample_rate;
    info.channels = channels;
    return info;
}

std::optional<std::int32_t> libopus_length(std::size_t size) {
    if (size > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    return static_cast<std::int32_t>(size);
}

OpusError libopus_error(std::int32_t code) {
    // libopus error codes run downward from OPUS_OK, so OPUS_ALLOC_FAIL is the lower bound.
    const bool known = code <= OPUS_OK && code >= OPUS_ALLOC_FAIL;
    return OpusError::libopus(code, known ? opus_strerror(code) : "unknown error");
}

}  // namespace tavrinel::sw::opus

#pragma once
// What the Opus decode and encode sessions share: the frame size from the frame duration (a time
// base) and the sample rate, their stream description, and libopus's lengths and errors.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"
#include "sw/opus/opus_error.hpp"

namespace tavrinel::sw::opus {

// The longest frame libopus codes is 120 ms; a longer one is refused before anything is sized
// from it, so a caller's time base cannot ask for gigabytes of scratch.
inline constexpr std::uint32_t kMaxFrameMilliseconds = 120;
// The shortest Opus frame is 2.5 ms, and every other is a whole number of them.
inline constexpr std::uint64_t kShortestOpusFramesPerSecond = 400;

// sample_rate * num / den when that is a whole count of at least one sample and at most 120 ms;
// InvalidFrameDuration otherwise (also for den 0 and a product beyond 64 bits).
Result<std::uint64_t, OpusError> opus_frame_size(TimeBase time_base, std::uint32_t sample_rate);

// The decoder's frame size: as opus_frame_size, and also InvalidFrameDuration unless the frame
// is a whole number of 2.5 ms, the unit every Opus frame is made of. libopus conceals a lost
// packet only in such units, so a decoder sized otherwise could not answer one; no Opus stream
// has frames of another duration.
Result<std::uint64_t, OpusError> opus_decode_frame_size(TimeBase time_base, std::uint32_t sample_rate);

// Audio, Opus, stream 0, no codec configuration: the packets carry everything.
StreamInfo opus_stream_info(TimeBase time_base, std::uint32_t sample_rate, std::uint16_t channels);

// The payload length as the signed 32-bit count libopus takes; none for a payload longer than
// that, which is refused rather than cut short.
std::optional<std::int32_t> libopus_length(std::size_t size);

// libopus's code with libopus's own text for codes 0 to -7, "unknown error" for any other.
OpusError libopus_error(std::int32_t code);

}  // namespace tavrinel::sw::opus

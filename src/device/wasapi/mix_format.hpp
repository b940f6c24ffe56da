#pragma once
// The endpoint mix formats the library can read: interleaved 32-bit float.

#include <cstdint>

#include "core/result.hpp"
#include "device/capture_error.hpp"
#include "platform/audio_client.hpp"

namespace tavrinel::device::wasapi {

struct MixFormat {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
};

// WAVE_FORMAT_IEEE_FLOAT, or WAVE_FORMAT_EXTENSIBLE with the IEEE float sub-format, with 32 bits
// per sample, at least one channel and a block of channels x 4 bytes. Anything else (NULL, PCM,
// 64-bit float, a padded block) is UnsupportedConfiguration: reading it as 32-bit float would
// hand out noise.
Result<MixFormat, CaptureError> float_mix_format(const WAVEFORMATEX* format);

// The bytes of one sample frame of a float mix format.
inline std::uint32_t frame_bytes(const MixFormat& format) { return std::uint32_t{format.channels} * 4; }

}  // namespace tavrinel::device::wasapi

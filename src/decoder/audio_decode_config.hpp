#pragma once
// What an audio decoder is opened with.

#include <cstdint>

#include "core/bytes.hpp"
#include "core/time_base.hpp"

namespace tavrinel::decoder {

struct AudioDecodeConfig {
    // AAC: the AudioSpecificConfig. Opus: unused, the packets carry everything.
    Bytes codec_config;
    // AAC: the unit of packet and frame timestamps. Opus: the longest frame the stream uses,
    // which sizes the decoder's output (1/50 for 20 ms).
    TimeBase time_base;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

}  // namespace tavrinel::decoder

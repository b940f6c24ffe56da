#pragma once
// One stream's description for the audio processor: rate, channels and sample format.

#include <cstdint>

#include "core/sample_format.hpp"

namespace tavrinel::sw::apm {

struct AudioStreamConfig {
    std::uint32_t sample_rate = 48000;
    std::uint16_t channels = 1;
    SampleFormat format = SampleFormat::F32;  // only F32 is accepted

    friend bool operator==(const AudioStreamConfig&, const AudioStreamConfig&) = default;
};

// Samples per channel of one 10 ms block (0 below 100 Hz).
constexpr std::uint64_t block_samples(std::uint32_t sample_rate) { return sample_rate / 100; }

}  // namespace tavrinel::sw::apm

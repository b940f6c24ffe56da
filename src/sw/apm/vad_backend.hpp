#pragma once
// One voice-activity detector of the audio-processing package. Tests put fakes behind it.

#include <cstdint>
#include <span>

#include "core/result.hpp"

namespace tavrinel::sw::apm {

class VadBackend {
public:
    virtual ~VadBackend() = default;

    // The voice probability of one mono 10 ms block whose samples are scaled to the 16-bit
    // range; or the package's error code.
    virtual Result<float, std::int32_t> analyse(std::span<const float> block) = 0;
};

}  // namespace tavrinel::sw::apm

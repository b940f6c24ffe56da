#pragma once
// The one internal block of interleaved PCM samples of capture, the audio codecs and the audio
// processor.

#include <cstdint>

#include "core/bytes.hpp"
#include "core/sample_format.hpp"

namespace tavrinel {

struct AudioFrame {
    Bytes payload;  // interleaved samples
    std::int64_t pts = 0;
    // The block's length: capture counts sample frames per channel; the Opus decoder copies the
    // duration of the packet it decoded.
    std::int64_t duration = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::F32;

    friend bool operator==(const AudioFrame&, const AudioFrame&) = default;
};

}  // namespace tavrinel

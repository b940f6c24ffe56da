#pragma once
// Interleaved F32 frames for the audio processor's tests, and their energy.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/audio_frame.hpp"

namespace tavrinel::sw::apm::testing {

inline AudioFrame f32_frame(const std::vector<float>& samples, std::uint32_t sample_rate,
                            std::uint16_t channels, std::int64_t pts = 0) {
    std::vector<std::uint8_t> bytes(samples.size() * sizeof(float));
    if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
    AudioFrame frame;
    frame.payload = Bytes::adopt(std::move(bytes));
    frame.pts = pts;
    frame.duration = channels == 0 ? 0 : static_cast<std::int64_t>(samples.size() / channels);
    frame.sample_rate = sample_rate;
    frame.channels = channels;
    return frame;
}

inline std::vector<float> floats_of(const AudioFrame& frame) {
    std::vector<float> samples(frame.payload.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), frame.payload.data(), samples.size() * 4);
    return samples;
}

// Mean square of the samples, in dB relative to full scale.
inline double energy_db(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return 10.0 * std::log10(sum / static_cast<double>(samples.size()) + 1e-20);
}

}  // namespace tavrinel::sw::apm::testing

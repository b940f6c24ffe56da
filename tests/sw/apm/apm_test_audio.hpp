#pragma once
// Interleaved F32 frames for the audio processor's tests, test signals, and their energy.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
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

// A talker-like far-end signal: noise shaped by a slow syllable envelope, so the echo canceller
// sees a broadband signal that starts and stops.
inline std::vector<float> far_end(std::size_t frames, std::uint32_t rate, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.15f);
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3.0 * t);
        samples[i] = static_cast<float>(envelope) * noise(random);
    }
    return samples;
}

// A steady hiss near -40 dBFS.
inline std::vector<float> hiss(std::size_t frames, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples(frames);
    for (float& s : samples) s = noise(random);
    return samples;
}

// The same samples in every channel, interleaved.
inline std::vector<float> spread(const std::vector<float>& mono, std::uint16_t channels) {
    std::vector<float> interleaved;
    interleaved.reserve(mono.size() * channels);
    for (float s : mono) interleaved.insert(interleaved.end(), channels, s);
    return interleaved;
}

}  // namespace tavrinel::sw::apm::testing

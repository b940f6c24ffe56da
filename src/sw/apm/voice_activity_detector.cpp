/*
 * Feeds one 10 ms block at a time to a VadBackend and returns its voice probability. Creation
 * fixes the block length from the sample rate; process checks the frame against it, copies the
 * first channel into a reused buffer and hands that over.
 */
#include "sw/apm/voice_activity_detector.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sw/apm/audio_stream_config.hpp"

namespace tavrinel::sw::apm {

Result<VoiceActivityDetector, ApmError> VoiceActivityDetector::create(std::uint32_t sample_rate) {
    return create(system_apm_package(), sample_rate);
}

Result<VoiceActivityDetector, ApmError> VoiceActivityDetector::create(ApmPackage& package,
                                                                      std::uint32_t sample_rate) {
    auto backend = create_guarded<VadBackend>([&] {
        // The cap keeps the requested rate within a signed 32-bit integer.
        return package.create_voice_detector(std::min<std::uint32_t>(sample_rate, 0x7FFFFFFF));
    });
    if (!backend) return Err(backend.error());

    VoiceActivityDetector detector;
    detector.backend_ = std::move(*backend);
    detector.block_ = block_samples(sample_rate);
    detector.block_buffer_.assign(detector.block_, 0.0f);
    return detector;
}

Result<float, ApmError> VoiceActivityDetector::process(const AudioFrame& frame) {
    // create never hands out a detector without a backend, but one that has been moved from has
    // none.
    if (backend_ == nullptr) return Err(ApmError::backend_faulted());
    if (frame.format != SampleFormat::F32) {
        return Err(ApmError::unsupported_format(static_cast<std::uint8_t>(frame.format)));
    }
    // A frame claiming no channels is read as mono.
    const std::uint64_t stride = std::max<std::uint16_t>(frame.channels, 1);
    // 3840 bytes of stereo are 960 floats, so 480 per channel, matching a 48000 Hz detector.
    const std::uint64_t per_channel = frame.payload.size() / sizeof(float) / stride;
    if (per_channel != block_) return Err(ApmError::block_size_mismatch(per_channel, block_));

    // Channel 0, scaled to the 16-bit range the detector works in.
    const std::uint8_t* bytes = frame.payload.data();
    for (std::size_t i = 0; i < block_; ++i) {
        float sample = 0.0f;
        // Steps over the other channels; memcpy because the payload need not be aligned for
        // floats.
        std::memcpy(&sample, bytes + i * stride * sizeof(float), sizeof(float));
        block_buffer_[i] = sample * 32768.0f;
    }
    try {
        auto probability = backend_->analyse(block_buffer_);
        if (!probability) return Err(ApmError::stream_rejected(probability.error()));
        return *probability;
    } catch (...) {
        return Err(ApmError::backend_faulted());
    }
}

}  // namespace tavrinel::sw::apm

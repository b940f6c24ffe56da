#pragma once
// The voice probability of one 10 ms block. The package's detector answers yes or no for the
// block, so the probability is 1.0 or 0.0.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/audio_frame.hpp"
#include "core/result.hpp"
#include "sw/apm/apm_error.hpp"
#include "sw/apm/apm_package.hpp"
#include "sw/apm/vad_backend.hpp"

namespace tavrinel::sw::apm {

class VoiceActivityDetector {
public:
    // BackendFaulted when creating the package's detector faults; StreamRejected for a rate it
    // refuses; Unavailable in a build without the package.
    static Result<VoiceActivityDetector, ApmError> create(std::uint32_t sample_rate);
    static Result<VoiceActivityDetector, ApmError> create(ApmPackage& package,
                                                          std::uint32_t sample_rate);

    // Takes exactly one block (sample_rate / 100 samples per channel) of F32 audio and looks at
    // its first channel; the frame's rate is not compared. UnsupportedFormat,
    // BlockSizeMismatch, BackendFaulted (the package faulted on this block), StreamRejected.
    Result<float, ApmError> process(const AudioFrame& frame);

    std::uint64_t block() const { return block_; }

private:
    VoiceActivityDetector() = default;

    std::vector<float> block_buffer_;
    std::unique_ptr<VadBackend> backend_;
    std::uint64_t block_ = 0;
};

}  // namespace tavrinel::sw::apm

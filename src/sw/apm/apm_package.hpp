#pragma once
// Makes the audio-processing package's processing instances and voice detectors. The library
// uses the system's package (system_apm_package); tests hand in fakes.

#include <cstdint>
#include <memory>
#include <utility>

#include "core/result.hpp"
#include "sw/apm/apm_backend.hpp"
#include "sw/apm/apm_config.hpp"
#include "sw/apm/apm_error.hpp"
#include "sw/apm/audio_stream_config.hpp"
#include "sw/apm/vad_backend.hpp"

namespace tavrinel::sw::apm {

class ApmPackage {
public:
    virtual ~ApmPackage() = default;

    // StreamRejected with the package's code for a stream or setting it refuses; may throw
    // when the package faults (the caller catches).
    virtual Result<std::unique_ptr<ApmBackend>, ApmError> create_processor(
        const ApmConfig& config, const AudioStreamConfig& capture,
        const AudioStreamConfig& render) = 0;
    virtual Result<std::unique_ptr<VadBackend>, ApmError> create_voice_detector(
        std::uint32_t sample_rate) = 0;
};

// The package this build carries; where it carries none, every create answers Unavailable.
ApmPackage& system_apm_package();

// Runs one of the package's create calls; a fault inside it is BackendFaulted.
template <class T, class Create>
Result<std::unique_ptr<T>, ApmError> create_guarded(Create&& create) {
    try {
        auto created = create();
        if (!created) return Err(created.error());
        TAV_CHECK(*created != nullptr);
        return std::move(*created);
    } catch (...) {
        return Err(ApmError::backend_faulted());
    }
}

}  // namespace tavrinel::sw::apm

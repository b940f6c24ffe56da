#pragma once
// One processing instance of the audio-processing package, as the audio processor drives it.
// Blocks are 10 ms, one slice of samples per channel. Tests put fakes behind it.

#include <cstdint>
#include <span>

namespace tavrinel::sw::apm {

class ApmBackend {
public:
    virtual ~ApmBackend() = default;

    // Processes one capture block from input[c] into output[c]; answers the package's status
    // (0 success, else its error code).
    virtual std::int32_t process_capture(std::span<const float* const> input,
                                         std::span<float* const> output) = 0;
    // Analyses one render (playback) block, the echo reference; output[c] receives what the
    // package makes of it, which the processor does not use.
    virtual std::int32_t process_render(std::span<const float* const> input,
                                        std::span<float* const> output) = 0;
    // The delay between a render block being played and its echo reaching the capture, 0..500.
    virtual void set_stream_delay_ms(std::int32_t delay_ms) = 0;
};

}  // namespace tavrinel::sw::apm

#pragma once
// A scripted audio-processing package: each capture block comes out as its input times a gain,
// every call is recorded, and any call can be made to fail with a code or to fault (throw), as
// the real package's calls can fail or abort.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "sw/apm/apm_package.hpp"

namespace tavrinel::sw::apm::testing {

struct FakeApmScript {
    float capture_gain = 2.0f;
    std::int32_t capture_code = 0;
    bool capture_faults = false;
    std::int32_t render_code = 0;
    bool render_faults = false;
    bool delay_faults = false;
    float voice_probability = 1.0f;
    std::int32_t vad_code = 0;
    bool vad_faults = false;
    std::optional<ApmError> create_error;
    bool create_faults = false;

    // Recorded: capture blocks as they arrived (per channel), render blocks, delays set.
    std::vector<std::vector<std::vector<float>>> capture_blocks;
    std::vector<std::vector<std::vector<float>>> render_blocks;
    std::vector<std::int32_t> delays;
    std::vector<std::vector<float>> vad_blocks;
};

namespace detail {

inline std::vector<std::vector<float>> copy_block(std::span<const float* const> channels,
                                                  std::size_t block) {
    std::vector<std::vector<float>> copy;
    for (const float* channel : channels) copy.emplace_back(channel, channel + block);
    return copy;
}

}  // namespace detail

class FakeApmBackend final : public ApmBackend {
public:
    FakeApmBackend(FakeApmScript& script, std::size_t capture_block, std::size_t render_block)
        : script_(script), capture_block_(capture_block), render_block_(render_block) {}

    std::int32_t process_capture(std::span<const float* const> input,
                                 std::span<float* const> output) override {
        if (script_.capture_faults) throw std::runtime_error("capture fault");
        script_.capture_blocks.push_back(detail::copy_block(input, capture_block_));
        if (script_.capture_code != 0) return script_.capture_code;
        for (std::size_t c = 0; c < input.size(); ++c) {
            for (std::size_t i = 0; i < capture_block_; ++i) {
                output[c][i] = input[c][i] * script_.capture_gain;
            }
        }
        return 0;
    }

    std::int32_t process_render(std::span<const float* const> input,
                                std::span<float* const>) override {
        if (script_.render_faults) throw std::runtime_error("render fault");
        script_.render_blocks.push_back(detail::copy_block(input, render_block_));
        return script_.render_code;
    }

    void set_stream_delay_ms(std::int32_t delay_ms) override {
        if (script_.delay_faults) throw std::runtime_error("delay fault");
        script_.delays.push_back(delay_ms);
    }

private:
    FakeApmScript& script_;
    std::size_t capture_block_;
    std::size_t render_block_;
};

class FakeVadBackend final : public VadBackend {
public:
    explicit FakeVadBackend(FakeApmScript& script) : script_(script) {}

    Result<float, std::int32_t> analyse(std::span<const float> block) override {
        if (script_.vad_faults) throw std::runtime_error("vad fault");
        script_.vad_blocks.emplace_back(block.begin(), block.end());
        if (script_.vad_code != 0) return Err(script_.vad_code);
        return script_.voice_probability;
    }

private:
    FakeApmScript& script_;
};

class FakeApmPackage final : public ApmPackage {
public:
    FakeApmScript script;

    Result<std::unique_ptr<ApmBackend>, ApmError> create_processor(
        const ApmConfig&, const AudioStreamConfig& capture,
        const AudioStreamConfig& render) override {
        if (script.create_faults) throw std::runtime_error("create fault");
        if (script.create_error) return Err(*script.create_error);
        return std::unique_ptr<ApmBackend>(std::make_unique<FakeApmBackend>(
            script, block_samples(capture.sample_rate), block_samples(render.sample_rate)));
    }

    Result<std::unique_ptr<VadBackend>, ApmError> create_voice_detector(std::uint32_t) override {
        if (script.create_faults) throw std::runtime_error("create fault");
        if (script.create_error) return Err(*script.create_error);
        return std::unique_ptr<VadBackend>(std::make_unique<FakeVadBackend>(script));
    }
};

}  // namespace tavrinel::sw::apm::testing

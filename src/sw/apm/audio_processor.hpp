#pragma once
// Cleans a capture (near-end) stream with a render (far-end, playback) stream as the echo
// reference: frames of any length are cut into 10 ms blocks, each capture block runs through
// echo cancellation, gain control and noise suppression as the configuration asks, and comes
// out as one frame. A fault inside the package disables the processor for good: capture blocks
// then pass through unprocessed and render frames are dropped.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio_frame.hpp"
#include "core/result.hpp"
#include "sw/apm/apm_backend.hpp"
#include "sw/apm/apm_config.hpp"
#include "sw/apm/apm_error.hpp"
#include "sw/apm/apm_package.hpp"
#include "sw/apm/audio_stream_config.hpp"

namespace tavrinel::sw::apm {

class AudioProcessor {
public:
    // UnsupportedFormat for a stream other than F32 (capture first); StreamRejected for rates,
    // channel counts or settings the package refuses; BackendFaulted when creating the
    // package's instance faults; Unavailable in a build without the package.
    static Result<AudioProcessor, ApmError> create(const ApmConfig& config,
                                                   const AudioStreamConfig& capture,
                                                   const AudioStreamConfig& render);
    static Result<AudioProcessor, ApmError> create(ApmPackage& package, const ApmConfig& config,
                                                   const AudioStreamConfig& capture,
                                                   const AudioStreamConfig& render);

    // Queues a capture frame: UnsupportedFormat, FormatMismatch (rate or channels), or
    // PartialSampleFrame (samples not a whole number of sample frames); a refused frame changes
    // nothing. Also accepted while disabled.
    Status<ApmError> push_capture(const AudioFrame& frame);
    // One processed block, none while less than a block is queued, or: StreamRejected (the
    // block stays queued and is offered again), BackendFaulted (now disabled; the block stays
    // queued and the next poll hands it out unprocessed).
    Result<std::optional<AudioFrame>, ApmError> poll_capture();
    // Runs every whole render block through the package. Errors as push_capture, then
    // StreamRejected or BackendFaulted for the block that failed (it is gone; the blocks after
    // it stay queued). While disabled the frame is dropped and the push succeeds.
    Status<ApmError> push_render(const AudioFrame& frame);
    // Clamped to 0..500 ms; ignored while disabled.
    void set_stream_delay_ms(std::int32_t delay_ms);

    bool disabled() const { return backend_ == nullptr; }

private:
    AudioProcessor() = default;

    Status<ApmError> check_frame(const AudioFrame& frame, const AudioStreamConfig& stream) const;

    std::optional<std::int64_t> next_pts_;
    std::unique_ptr<ApmBackend> backend_;  // absent once disabled
    std::vector<float> capture_buffer_;    // interleaved, from capture_head_ on
    std::size_t capture_head_ = 0;
    std::vector<float> render_buffer_;     // interleaved, from render_head_ on
    std::size_t render_head_ = 0;
    // One slice of block samples per channel, allocated once.
    std::vector<std::vector<float>> capture_in_, capture_out_, render_in_, render_out_;
    std::vector<const float*> capture_in_ptrs_, render_in_ptrs_;
    std::vector<float*> capture_out_ptrs_, render_out_ptrs_;
    AudioStreamConfig capture_stream_;
    AudioStreamConfig render_stream_;
    std::uint64_t capture_block_ = 0;
    std::uint64_t render_block_ = 0;
    std::uint64_t capture_channels_ = 0;
    std::uint64_t render_channels_ = 0;
};

}  // namespace tavrinel::sw::apm

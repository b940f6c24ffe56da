/*
 * Cuts capture and render frames of any length into 10 ms blocks and runs them through one
 * ApmBackend. Pushed payloads are appended as interleaved floats to a buffer per direction, each
 * with a read head. A whole block is split into channel slices, handed over through pointer arrays
 * built once at creation, and, for capture, interleaved again. Capture blocks are processed when
 * polled, render blocks inside the push itself. Both directions share the backend, so a fault in
 * either one makes run_block drop it for both.
 */
#include "sw/apm/audio_processor.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/saturating.hpp"

namespace tavrinel::sw::apm {

namespace {

// Runs one block through the package: StreamRejected for its error code; BackendFaulted when it
// faulted, after which its state is not to be trusted and is dropped (the processor disabled).
template <class Call>
Status<ApmError> run_block(std::unique_ptr<ApmBackend>& backend, Call&& call) {
    std::int32_t code = 0;
    try {
        code = call(*backend);
    } catch (...) {
        // An empty backend is what disabled() tests, so the reset alone switches every later call
        // to its disabled path.
        backend.reset();
        return Err(ApmError::backend_faulted());
    }
    if (code != 0) return Err(ApmError::stream_rejected(code));
    return {};
}

// Appends the payload's whole floats (the payload need not be aligned for floats). The consumed
// front is dropped first once it is at least half the buffer, so appending stays amortised.
void append_floats(std::vector<float>& buffer, std::size_t& head, const Bytes& payload) {
    // With head 960 and 1500 floats held, 1920 >= 1500, so the 960 consumed floats are erased and
    // 540 move to the front. With head 480 nothing moves yet, as 960 < 1500. An erase never moves
    // more floats than it removes.
    if (head > 0 && head * 2 >= buffer.size()) {
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    }
    // The division drops trailing bytes that do not fill a float: 10 bytes give 2 floats.
    const std::size_t count = payload.size() / sizeof(float);
    const std::size_t old_size = buffer.size();
    buffer.resize(old_size + count);
    if (count > 0) std::memcpy(buffer.data() + old_size, payload.data(), count * sizeof(float));
}

// Sample i of channel c is element i * channels + c of the interleaved block.
void deinterleave(const float* block, std::vector<std::vector<float>>& channels) {
    const std::size_t count = channels.size();
    for (std::size_t c = 0; c < count; ++c) {
        std::vector<float>& slice = channels[c];
        // With two channels, sample 3 of channel 1 comes from element 3 * 2 + 1 = 7. The slice
        // length sets how far the block is read, so the caller must have slice length times
        // channel count floats queued.
        for (std::size_t i = 0; i < slice.size(); ++i) slice[i] = block[i * count + c];
    }
}

// The inverse of deinterleave. Each channel must hold at least block samples; memcpy writes the
// floats into what is plain byte storage.
Bytes interleave(const std::vector<std::vector<float>>& channels, std::size_t block) {
    const std::size_t count = channels.size();
    std::vector<std::uint8_t> bytes(block * count * sizeof(float));
    for (std::size_t c = 0; c < count; ++c) {
        for (std::size_t i = 0; i < block; ++i) {
            std::memcpy(bytes.data() + (i * count + c) * sizeof(float), &channels[c][i],
                        sizeof(float));
        }
    }
    return Bytes::adopt(std::move(bytes));
}

std::vector<std::vector<float>> slices(std::uint64_t channels, std::uint64_t block) {
    return std::vector<std::vector<float>>(channels, std::vector<float>(block));
}

// The pointers refer to the slices' own storage, so they hold only while no slice is resized or
// replaced.
template <class T>
std::vector<T> pointers(std::vector<std::vector<float>>& slices) {
    std::vector<T> result;
    result.reserve(slices.size());
    for (std::vector<float>& slice : slices) result.push_back(slice.data());
    return result;
}

}  // namespace

Result<AudioProcessor, ApmError> AudioProcessor::create(const ApmConfig& config,
                                                        const AudioStreamConfig& capture,
                                                        const AudioStreamConfig& render) {
    return create(system_apm_package(), config, capture, render);
}

Result<AudioProcessor, ApmError> AudioProcessor::create(ApmPackage& package,
                                                        const ApmConfig& config,
                                                        const AudioStreamConfig& capture,
                                                        const AudioStreamConfig& render) {
    // Formats are checked before the package is asked for anything, so a refused format never
    // creates an instance.
    for (const AudioStreamConfig* stream : {&capture, &render}) {
        if (stream->format != SampleFormat::F32) {
            return Err(ApmError::unsupported_format(static_cast<std::uint8_t>(stream->format)));
        }
    }
    auto backend = create_guarded<ApmBackend>(
        [&] { return package.create_processor(config, capture, render); });
    if (!backend) return Err(backend.error());

    AudioProcessor processor;
    processor.backend_ = std::move(*backend);
    processor.capture_stream_ = capture;
    processor.render_stream_ = render;
    // 48000 Hz gives 480 samples per channel; a rate below 100 Hz gives 0, which the block loops
    // treat as nothing to process.
    processor.capture_block_ = block_samples(capture.sample_rate);
    processor.render_block_ = block_samples(render.sample_rate);
    processor.capture_channels_ = capture.channels;
    processor.render_channels_ = render.channels;
    processor.capture_in_ = slices(capture.channels, processor.capture_block_);
    processor.capture_out_ = slices(capture.channels, processor.capture_block_);
    processor.render_in_ = slices(render.channels, processor.render_block_);
    processor.render_out_ = slices(render.channels, processor.render_block_);
    // These pointers stay valid when the processor is moved out to the caller, because moving a
    // vector hands over its storage and leaves the inner slices where they are.
    processor.capture_in_ptrs_ = pointers<const float*>(processor.capture_in_);
    processor.capture_out_ptrs_ = pointers<float*>(processor.capture_out_);
    processor.render_in_ptrs_ = pointers<const float*>(processor.render_in_);
    processor.render_out_ptrs_ = pointers<float*>(processor.render_out_);
    return processor;
}

Status<ApmError> AudioProcessor::check_frame(const AudioFrame& frame,
                                             const AudioStreamConfig& stream) const {
    if (frame.format != SampleFormat::F32) {
        return Err(ApmError::unsupported_format(static_cast<std::uint8_t>(frame.format)));
    }
    if (frame.sample_rate != stream.sample_rate || frame.channels != stream.channels) {
        return Err(ApmError::format_mismatch(frame.sample_rate, frame.channels,
                                             stream.sample_rate, stream.channels));
    }
    // A partial sample frame would shift the channel interleave of every later block.
    const std::uint64_t samples = frame.payload.size() / sizeof(float);
    // Zero channels are tested apart because the remainder would divide by zero; such a frame
    // passes only when empty. With 2 channels, 960 samples pass and 961 are refused.
    if (frame.channels == 0 ? samples != 0 : samples % frame.channels != 0) {
        return Err(ApmError::partial_sample_frame(samples, frame.channels));
    }
    return {};
}

Status<ApmError> AudioProcessor::push_capture(const AudioFrame& frame) {
    if (auto checked = check_frame(frame, capture_stream_); !checked) return checked;
    // Only the first accepted frame sets the clock. Later frames' own pts are not read, so a gap
    // between pushed frames does not show in the output times.
    if (!next_pts_) next_pts_ = frame.pts;
    append_floats(capture_buffer_, capture_head_, frame.payload);
    return {};
}

Result<std::optional<AudioFrame>, ApmError> AudioProcessor::poll_capture() {
    // Floats in one block over all channels: 480 samples of stereo make 960.
    const std::size_t n = capture_block_ * capture_channels_;
    if (n == 0 || capture_buffer_.size() - capture_head_ < n) return std::optional<AudioFrame>();
    const float* block = capture_buffer_.data() + capture_head_;

    Bytes payload;
    if (disabled()) {
        // Copied out because the frame outlives this block's place in the buffer, which a later
        // push may erase or reallocate.
        payload = Bytes::copy_of({reinterpret_cast<const std::uint8_t*>(block), n * sizeof(float)});
    } else {
        deinterleave(block, capture_in_);
        auto processed = run_block(backend_, [&](ApmBackend& backend) {
            return backend.process_capture(capture_in_ptrs_, capture_out_ptrs_);
        });
        // Returns before the head moves, which is what keeps the block queued after a failure.
        if (!processed) return Err(processed.error());
        payload = interleave(capture_out_, capture_block_);
    }
    capture_head_ += n;

    AudioFrame frame;
    frame.payload = std::move(payload);
    frame.pts = next_pts_.value_or(0);
    frame.duration = static_cast<std::int64_t>(capture_block_);
    frame.sample_rate = capture_stream_.sample_rate;
    frame.channels = capture_stream_.channels;
    frame.format = SampleFormat::F32;
    // Time counts in samples per channel: a 480-sample block at pts 1000 is followed by one at
    // 1480. The sum saturates rather than wrapping at the end of the range.
    next_pts_ = saturating_add(frame.pts, frame.duration);
    return std::optional<AudioFrame>(std::move(frame));
}

Status<ApmError> AudioProcessor::push_render(const AudioFrame& frame) {
    // Tested before the frame is checked, so once disabled even a frame of the wrong format
    // succeeds.
    if (disabled()) return {};
    if (auto checked = check_frame(frame, render_stream_); !checked) return checked;
    append_floats(render_buffer_, render_head_, frame.payload);

    const std::size_t n = render_block_ * render_channels_;
    while (n != 0 && render_buffer_.size() - render_head_ >= n) {
        deinterleave(render_buffer_.data() + render_head_, render_in_);
        // The block is already copied into the slices, so the head can pass it before the call; a
        // block that fails is therefore not tried again.
        render_head_ += n;
        auto processed = run_block(backend_, [&](ApmBackend& backend) {
            return backend.process_render(render_in_ptrs_, render_out_ptrs_);
        });
        // Leaving the loop here also keeps a faulted, now empty, backend from being called for the
        // next queued block.
        if (!processed) return processed;
    }
    return {};
}

void AudioProcessor::set_stream_delay_ms(std::int32_t delay_ms) {
    if (disabled()) return;
    const std::int32_t clamped = std::clamp<std::int32_t>(delay_ms, 0, 500);
    // Nothing to report: a fault only leaves the processor disabled.
    (void)run_block(backend_, [&](ApmBackend& backend) {
        backend.set_stream_delay_ms(clamped);
        // run_block expects a code, and the setter has none to give.
        return std::int32_t{0};
    });
}

}  // namespace tavrinel::sw::apm

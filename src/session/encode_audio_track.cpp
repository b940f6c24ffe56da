#include "session/encode_audio_track.hpp"

#include <cstring>
#include <utility>

#include "core/saturating.hpp"
#include "sw/opus/opus_session_setup.hpp"

namespace tavrinel::session {

Result<EncodeAudioTrack, EncodeSessionError> EncodeAudioTrack::open(std::unique_ptr<encoder::AudioEncoder> encoder,
                                                                    const sw::apm::ApmConfig& processing,
                                                                    sw::apm::ApmPackage& package) {
    TAV_CHECK(encoder != nullptr);
    const StreamInfo& info = encoder->stream_info();
    if (info.is_video() || info.sample_rate == 0 || info.channels == 0) {
        return Err(EncodeSessionError::encoder(encoder::EncodeError::invalid_input()));
    }
    std::uint64_t frame_samples = 0;
    if (info.codec == Codec::Opus) {
        // An Opus encoder's time base is the duration of one of its frames.
        const auto samples = sw::opus::opus_frame_size(info.time_base, info.sample_rate);
        if (!samples.ok()) return Err(EncodeSessionError::encoder(encoder::EncodeError::invalid_input()));
        frame_samples = *samples;
    } else if (info.time_base.num == 0 || info.time_base.num > info.time_base.den ||
               info.time_base.den != info.time_base.num * info.sample_rate) {
        // Other encoders stamp their packets in their own time base, which must then count
        // sample frames as the track does.
        return Err(EncodeSessionError::encoder(encoder::EncodeError::invalid_input()));
    }
    const sw::apm::AudioStreamConfig stream{info.sample_rate, info.channels, SampleFormat::F32};
    auto processor = sw::apm::AudioProcessor::create(package, processing, stream, stream);
    if (!processor.ok()) return Err(EncodeSessionError::audio_processing(processor.error()));
    return EncodeAudioTrack(std::move(processor).value(), std::move(encoder), frame_samples);
}

EncodeAudioTrack::EncodeAudioTrack(sw::apm::AudioProcessor processor, std::unique_ptr<encoder::AudioEncoder> encoder,
                                   std::uint64_t frame_samples)
    : processor_(std::move(processor)),
      frame_samples_(frame_samples),
      sample_rate_(encoder->stream_info().sample_rate),
      channels_(encoder->stream_info().channels),
      encoder_(std::move(encoder)) {}

EncodeAudioTrack::~EncodeAudioTrack() = default;

StreamInfo EncodeAudioTrack::writer_description() const {
    StreamInfo description = encoder_->stream_info();
    description.time_base = TimeBase{1, sample_rate_};
    // Without it the writer would describe an Opus track by a stereo placeholder whose pre-skip
    // trims more than the encoder added.
    if (description.codec_config.empty()) description.codec_config = encoder_->identification_header();
    return description;
}

Status<EncodeSessionError> EncodeAudioTrack::push_render(const AudioFrame& frame) {
    const auto pushed = processor_.push_render(frame);
    if (!pushed.ok()) return Err(EncodeSessionError::audio_processing(pushed.error()));
    return {};
}

Status<EncodeSessionError> EncodeAudioTrack::push_capture(const AudioFrame& frame) {
    const auto pushed = processor_.push_capture(frame);
    if (!pushed.ok()) return Err(EncodeSessionError::audio_processing(pushed.error()));
    for (;;) {
        auto block = processor_.poll_capture();
        if (!block.ok()) return Err(EncodeSessionError::audio_processing(block.error()));
        if (!block->has_value()) return {};
        if (auto encoded = encode_block(**block); !encoded.ok()) return encoded;
    }
}

Status<EncodeSessionError> EncodeAudioTrack::encode_block(const AudioFrame& block) {
    if (frame_samples_ == 0) {
        const auto pushed = encoder_->push_pcm(block);
        if (!pushed.ok()) return Err(EncodeSessionError::encoder(pushed.error()));
        return {};
    }
    const std::span<const std::uint8_t> bytes = block.payload.span();
    if (gathered_.empty()) gathered_pts_ = block.pts;
    const std::size_t at = gathered_.size();
    gathered_.resize(at + bytes.size() / sizeof(float));
    std::memcpy(gathered_.data() + at, bytes.data(), (gathered_.size() - at) * sizeof(float));
    return encode_gathered();
}

// Every whole frame gathered so far, oldest first; the rest waits for the next block.
Status<EncodeSessionError> EncodeAudioTrack::encode_gathered() {
    const std::size_t frame_floats = frame_samples_ * channels_;
    std::size_t used = 0;
    Status<EncodeSessionError> outcome;
    while (gathered_.size() - used >= frame_floats) {
        AudioFrame frame;
        frame.payload = Bytes::copy_of(
            std::span(reinterpret_cast<const std::uint8_t*>(gathered_.data() + used), frame_floats * sizeof(float)));
        frame.pts = gathered_pts_;
        frame.duration = static_cast<std::int64_t>(frame_samples_);
        frame.sample_rate = sample_rate_;
        frame.channels = channels_;
        frame.format = SampleFormat::F32;
        used += frame_floats;
        gathered_pts_ = saturating_add(gathered_pts_, frame.duration);
        const auto pushed = encoder_->push_pcm(frame);
        if (!pushed.ok()) {
            outcome = Err(EncodeSessionError::encoder(pushed.error()));
            break;
        }
    }
    gathered_.erase(gathered_.begin(), gathered_.begin() + static_cast<std::ptrdiff_t>(used));
    return outcome;
}

Result<std::optional<MediaPacket>, encoder::EncodeError> EncodeAudioTrack::poll_packet() {
    auto polled = encoder_->poll_packet();
    if (polled.ok() && polled->has_value()) (*polled)->stream_id = track_id_;
    return polled;
}

}  // namespace tavrinel::session

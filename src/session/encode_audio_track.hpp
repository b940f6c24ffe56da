#pragma once
// The optional audio part of an encode session: capture PCM runs through the audio processor
// (with render PCM as its echo reference), the processed blocks are gathered into the encoder's
// frame size and encoded; the packets go to the session's writer under the track's id.
//
// Timestamps count sample frames at the track's rate: the first capture frame's pts starts the
// count and the processor advances it by each block. An Opus encoder takes exactly one frame of
// its configured duration per push, so blocks are gathered to that size; samples short of a
// whole Opus frame when the session finishes are not encoded. Other encoders take each block.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio_frame.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "encoder/audio_encoder.hpp"
#include "session/encode_session_error.hpp"
#include "sw/apm/apm_config.hpp"
#include "sw/apm/apm_package.hpp"
#include "sw/apm/audio_processor.hpp"

namespace tavrinel::session {

class EncodeAudioTrack {
public:
    // A processor for capture and render streams in the encoder's rate and channels (32-bit
    // float); AudioProcessing when the processor cannot be made, Encoder (InvalidInput) for an
    // encoder whose description is not audio, an Opus frame that is not a whole number of
    // samples, or another codec whose time base is not one sample frame.
    static Result<EncodeAudioTrack, EncodeSessionError> open(std::unique_ptr<encoder::AudioEncoder> encoder,
                                                             const sw::apm::ApmConfig& processing,
                                                             sw::apm::ApmPackage& package = sw::apm::system_apm_package());

    EncodeAudioTrack(EncodeAudioTrack&&) noexcept = default;
    EncodeAudioTrack& operator=(EncodeAudioTrack&&) noexcept = default;
    // The boxed encoder first, then the processor and the sample buffers.
    ~EncodeAudioTrack();

    // What the writer registers: the encoder's description counted in sample frames.
    StreamInfo writer_description() const;
    std::uint32_t track_id() const { return track_id_; }
    void set_track_id(std::uint32_t id) { track_id_ = id; }

    // A capture frame through the processor into the encoder. A frame the processor refuses
    // (format, rate, channels, a sample count that is not a whole number of sample frames) is
    // AudioProcessing and changes nothing.
    Status<EncodeSessionError> push_capture(const AudioFrame& frame);
    // The echo reference; errors as push_capture.
    Status<EncodeSessionError> push_render(const AudioFrame& frame);
    void set_stream_delay_ms(std::int32_t delay_ms) { processor_.set_stream_delay_ms(delay_ms); }

    encoder::AudioEncoder& encoder() { return *encoder_; }
    // The next ready packet, stamped with the track id.
    Result<std::optional<MediaPacket>, encoder::EncodeError> poll_packet();

private:
    EncodeAudioTrack(sw::apm::AudioProcessor processor, std::unique_ptr<encoder::AudioEncoder> encoder, std::uint64_t frame_samples);

    Status<EncodeSessionError> encode_block(const AudioFrame& block);
    Status<EncodeSessionError> encode_gathered();

    // Fields in teardown order reversed: the encoder goes before the processor and the buffers.
    sw::apm::AudioProcessor processor_;
    std::vector<float> gathered_;  // processed samples not yet encoded, interleaved
    std::int64_t gathered_pts_ = 0;
    std::uint64_t frame_samples_ = 0;  // per channel and push; 0: each block as it comes
    std::uint32_t sample_rate_ = 0;
    std::uint16_t channels_ = 0;
    std::unique_ptr<encoder::AudioEncoder> encoder_;
    std::uint32_t track_id_ = 0;
};

}  // namespace tavrinel::session

#pragma once
// The error of the audio processor and the voice-activity detector.

#include <cstdint>
#include <string>

namespace tavrinel::sw::apm {

class ApmError {
public:
    enum class Kind : std::uint8_t {
        UnsupportedFormat = 0,
        FormatMismatch = 1,
        BlockSizeMismatch = 2,
        BackendFaulted = 3,
        StreamRejected = 4,
        // A frame whose samples do not split into whole sample frames of its channels.
        PartialSampleFrame = 5,
        // This build carries no audio-processing package.
        Unavailable = 6,
    };

    ApmError() = default;
    // sample_format: the refused SampleFormat's value (0 S16, 1 S32, 2 F32).
    static ApmError unsupported_format(std::uint8_t sample_format) {
        ApmError error(Kind::UnsupportedFormat);
        error.sample_format_ = sample_format;
        return error;
    }
    static ApmError format_mismatch(std::uint32_t frame_rate, std::uint16_t frame_channels,
                                    std::uint32_t stream_rate, std::uint16_t stream_channels) {
        ApmError error(Kind::FormatMismatch);
        error.frame_rate_ = frame_rate;
        error.frame_channels_ = frame_channels;
        error.stream_rate_ = stream_rate;
        error.stream_channels_ = stream_channels;
        return error;
    }
    static ApmError block_size_mismatch(std::uint64_t received, std::uint64_t expected) {
        ApmError error(Kind::BlockSizeMismatch);
        error.received_ = received;
        error.expected_ = expected;
        return error;
    }
    static ApmError backend_faulted() { return ApmError(Kind::BackendFaulted); }
    static ApmError stream_rejected(std::int32_t code) {
        ApmError error(Kind::StreamRejected);
        error.code_ = code;
        return error;
    }

    static ApmError partial_sample_frame(std::uint64_t samples, std::uint16_t channels) {
        ApmError error(Kind::PartialSampleFrame);
        error.received_ = samples;
        error.frame_channels_ = channels;
        return error;
    }
    static ApmError unavailable() { return ApmError(Kind::Unavailable); }

    Kind kind() const { return kind_; }
    // UnsupportedFormat: the SampleFormat value that was refused.
    std::uint8_t sample_format() const { return sample_format_; }
    // FormatMismatch: the frame's rate and channels, then the stream's. PartialSampleFrame: the
    // frame's channels.
    std::uint32_t frame_rate() const { return frame_rate_; }
    std::uint16_t frame_channels() const { return frame_channels_; }
    std::uint32_t stream_rate() const { return stream_rate_; }
    std::uint16_t stream_channels() const { return stream_channels_; }
    // BlockSizeMismatch: samples per channel received and expected. PartialSampleFrame: the
    // frame's sample count (all channels).
    std::uint64_t received() const { return received_; }
    std::uint64_t expected() const { return expected_; }
    // StreamRejected: the audio-processing package's error code.
    std::int32_t code() const { return code_; }
    std::string message() const;

    friend bool operator==(const ApmError&, const ApmError&) = default;

private:
    explicit ApmError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::UnsupportedFormat;
    std::uint8_t sample_format_ = 0;
    std::uint16_t frame_channels_ = 0;
    std::uint16_t stream_channels_ = 0;
    std::uint32_t frame_rate_ = 0;
    std::uint32_t stream_rate_ = 0;
    std::int32_t code_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t expected_ = 0;
};

}  // namespace tavrinel::sw::apm

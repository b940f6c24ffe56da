#pragma once
// The error of the Opus decode and encode sessions.

#include <cstdint>
#include <string>
#include <utility>

namespace tavrinel::sw::opus {

class OpusError {
public:
    enum class Kind : std::uint8_t {
        Libopus = 0,
        UnsupportedSampleFormat = 1,
        FormatMismatch = 2,
        FrameSizeMismatch = 3,
        InvalidFrameDuration = 4,
        Closed = 5,
    };

    OpusError() = default;
    // code: what libopus answered; text: libopus's own string for it.
    static OpusError libopus(std::int32_t code, std::string text) {
        OpusError error(Kind::Libopus);
        error.code_ = code;
        error.text_ = std::move(text);
        return error;
    }
    static OpusError unsupported_sample_format() {
        return OpusError(Kind::UnsupportedSampleFormat);
    }
    static OpusError format_mismatch() { return OpusError(Kind::FormatMismatch); }
    static OpusError frame_size_mismatch(std::uint64_t frame_size, std::uint64_t expected_bytes,
                                         std::uint64_t received_bytes) {
        OpusError error(Kind::FrameSizeMismatch);
        error.frame_size_ = frame_size;
        error.expected_bytes_ = expected_bytes;
        error.received_bytes_ = received_bytes;
        return error;
    }
    static OpusError invalid_frame_duration(std::uint64_t num, std::uint32_t den,
                                            std::uint32_t sample_rate) {
        OpusError error(Kind::InvalidFrameDuration);
        error.num_ = num;
        error.den_ = den;
        error.sample_rate_ = sample_rate;
        return error;
    }
    static OpusError closed() { return OpusError(Kind::Closed); }

    Kind kind() const { return kind_; }
    // Libopus: libopus's code and its text.
    std::int32_t code() const { return code_; }
    const std::string& text() const { return text_; }
    // FrameSizeMismatch: samples per channel the session expects, the bytes that makes, the bytes
    // received.
    std::uint64_t frame_size() const { return frame_size_; }
    std::uint64_t expected_bytes() const { return expected_bytes_; }
    std::uint64_t received_bytes() const { return received_bytes_; }
    // InvalidFrameDuration: the frame time base and the sample rate it does not divide.
    std::uint64_t num() const { return num_; }
    std::uint32_t den() const { return den_; }
    std::uint32_t sample_rate() const { return sample_rate_; }
    std::string message() const;

    friend bool operator==(const OpusError&, const OpusError&) = default;

private:
    explicit OpusError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Libopus;
    std::int32_t code_ = 0;
    std::string text_;
    std::uint64_t frame_size_ = 0;
    std::uint64_t expected_bytes_ = 0;
    std::uint64_t received_bytes_ = 0;
    std::uint64_t num_ = 0;
    std::uint32_t den_ = 0;
    std::uint32_t sample_rate_ = 0;
};

}  // namespace tavrinel::sw::opus

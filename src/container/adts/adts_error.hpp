#pragma once
// The ADTS writer's and reader's error.

#include <cstdint>
#include <string>

namespace tavrinel::container::adts {

class AdtsError {
public:
    enum class Kind : std::uint8_t {
        UnsupportedSampleRate = 0,
        FrameTooLarge = 1,
        BadSync = 2,
        ReservedIndex = 3,
        // The header's channel_configuration has 3 bits.
        UnsupportedChannels = 4,
        // A push that would leave the reader holding more unread bytes than it accepts.
        InputLimit = 5,
    };

    AdtsError() = default;
    static AdtsError unsupported_sample_rate(std::uint32_t sample_rate) {
        return AdtsError(Kind::UnsupportedSampleRate, sample_rate);
    }
    static AdtsError frame_too_large(std::uint64_t frame_bytes) {
        return AdtsError(Kind::FrameTooLarge, frame_bytes);
    }
    static AdtsError bad_sync() { return AdtsError(Kind::BadSync, 0); }
    static AdtsError reserved_index(std::uint8_t index) {
        return AdtsError(Kind::ReservedIndex, index);
    }
    static AdtsError unsupported_channels(std::uint32_t channels) {
        return AdtsError(Kind::UnsupportedChannels, channels);
    }
    static AdtsError input_limit(std::uint64_t unread_bytes) {
        return AdtsError(Kind::InputLimit, unread_bytes);
    }

    Kind kind() const { return kind_; }
    // UnsupportedSampleRate: the refused rate.
    std::uint32_t sample_rate() const { return static_cast<std::uint32_t>(value_); }
    // FrameTooLarge: header and payload together.
    std::uint64_t frame_bytes() const { return value_; }
    // ReservedIndex: the sampling_frequency_index read.
    std::uint8_t index() const { return static_cast<std::uint8_t>(value_); }
    // UnsupportedChannels: the refused channel count.
    std::uint32_t channels() const { return static_cast<std::uint32_t>(value_); }
    // InputLimit: the unread bytes the refused push would have left.
    std::uint64_t unread_bytes() const { return value_; }
    std::string message() const;

    friend bool operator==(const AdtsError&, const AdtsError&) = default;

private:
    AdtsError(Kind kind, std::uint64_t value) : kind_(kind), value_(value) {}

    Kind kind_ = Kind::UnsupportedSampleRate;
    std::uint64_t value_ = 0;
};

}  // namespace tavrinel::container::adts

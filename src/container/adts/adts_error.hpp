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

    Kind kind() const { return kind_; }
    // UnsupportedSampleRate: the refused rate.
    std::uint32_t sample_rate() const { return static_cast<std::uint32_t>(value_); }
    // FrameTooLarge: header and payload together.
    std::uint64_t frame_bytes() const { return value_; }
    // ReservedIndex: the sampling_frequency_index read.
    std::uint8_t index() const { return static_cast<std::uint8_t>(value_); }
    std::string message() const;

    friend bool operator==(const AdtsError&, const AdtsError&) = default;

private:
    AdtsError(Kind kind, std::uint64_t value) : kind_(kind), value_(value) {}

    Kind kind_ = Kind::UnsupportedSampleRate;
    std::uint64_t value_ = 0;
};

}  // namespace tavrinel::container::adts

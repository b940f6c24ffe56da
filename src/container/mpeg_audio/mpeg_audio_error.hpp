#pragma once
// The MPEG audio Layer III writer's and reader's error.

#include <cstdint>
#include <string>

namespace tavrinel::container::mpeg_audio {

class MpegAudioError {
public:
    enum class Kind : std::uint8_t {
        UnsupportedBitrate = 0,
        UnsupportedSampleRate = 1,
        BodyLengthMismatch = 2,
        BadHeader = 3,
        UnsupportedLayer = 4,
        // The writer's version and channel mode must fit the header's 2-bit fields.
        UnsupportedVersion = 5,
        UnsupportedChannelMode = 6,
        // A push that would leave the reader holding more unread bytes than it accepts.
        InputLimit = 7,
    };

    MpegAudioError() = default;
    static MpegAudioError unsupported_bitrate(std::uint32_t kbps) {
        return MpegAudioError(Kind::UnsupportedBitrate, kbps, 0);
    }
    static MpegAudioError unsupported_sample_rate(std::uint32_t sample_rate) {
        return MpegAudioError(Kind::UnsupportedSampleRate, sample_rate, 0);
    }
    static MpegAudioError body_length_mismatch(std::uint64_t given, std::uint64_t expected) {
        return MpegAudioError(Kind::BodyLengthMismatch, given, expected);
    }
    static MpegAudioError bad_header() { return MpegAudioError(Kind::BadHeader, 0, 0); }
    static MpegAudioError unsupported_layer() {
        return MpegAudioError(Kind::UnsupportedLayer, 0, 0);
    }
    static MpegAudioError unsupported_version(std::uint32_t version) {
        return MpegAudioError(Kind::UnsupportedVersion, version, 0);
    }
    static MpegAudioError unsupported_channel_mode(std::uint32_t mode) {
        return MpegAudioError(Kind::UnsupportedChannelMode, mode, 0);
    }
    static MpegAudioError input_limit(std::uint64_t unread_bytes) {
        return MpegAudioError(Kind::InputLimit, unread_bytes, 0);
    }

    Kind kind() const { return kind_; }
    // UnsupportedBitrate: the refused bitrate in kbit/s.
    std::uint32_t kbps() const { return static_cast<std::uint32_t>(first_); }
    // UnsupportedSampleRate: the refused rate.
    std::uint32_t sample_rate() const { return static_cast<std::uint32_t>(first_); }
    // BodyLengthMismatch: the body length given and the one the header calls for.
    std::uint64_t given() const { return first_; }
    std::uint64_t expected() const { return second_; }
    // UnsupportedVersion, UnsupportedChannelMode: the refused value.
    std::uint32_t value() const { return static_cast<std::uint32_t>(first_); }
    // InputLimit: the unread bytes the refused push would have left.
    std::uint64_t unread_bytes() const { return first_; }
    std::string message() const;

    friend bool operator==(const MpegAudioError&, const MpegAudioError&) = default;

private:
    MpegAudioError(Kind kind, std::uint64_t first, std::uint64_t second)
        : kind_(kind), first_(first), second_(second) {}

    Kind kind_ = Kind::UnsupportedBitrate;
    std::uint64_t first_ = 0;
    std::uint64_t second_ = 0;
};

}  // namespace tavrinel::container::mpeg_audio

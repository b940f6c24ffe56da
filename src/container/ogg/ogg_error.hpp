#pragma once
// The Ogg page writer's and page reader's error.

#include <cstdint>
#include <string>

namespace tavrinel::container::ogg {

class OggError {
public:
    enum class Kind : std::uint8_t {
        BadCapturePattern = 0,
        UnsupportedVersion = 1,
        CrcMismatch = 2,
        ContinuationMismatch = 3,
        PacketTooLarge = 4,
        JoinedPacketTooLarge = 5,
        // A push that would leave the reader holding more unread bytes than it accepts.
        InputLimit = 6,
    };

    OggError() = default;
    static OggError bad_capture_pattern() { return OggError(Kind::BadCapturePattern, 0, 0); }
    static OggError unsupported_version(std::uint8_t version) {
        return OggError(Kind::UnsupportedVersion, version, 0);
    }
    static OggError crc_mismatch(std::uint32_t claimed, std::uint32_t computed) {
        return OggError(Kind::CrcMismatch, claimed, computed);
    }
    // continued: the page's continued-packet bit.
    static OggError continuation_mismatch(bool continued) {
        return OggError(Kind::ContinuationMismatch, continued ? 1 : 0, 0);
    }
    static OggError packet_too_large(std::uint64_t length) {
        return OggError(Kind::PacketTooLarge, length, 0);
    }

    // The reader's: a packet continued over pages grew past the most it holds (the limit).
    static OggError joined_packet_too_large(std::uint64_t limit) {
        return OggError(Kind::JoinedPacketTooLarge, limit, 0);
    }

    static OggError input_limit(std::uint64_t unread_bytes) {
        return OggError(Kind::InputLimit, unread_bytes, 0);
    }

    Kind kind() const { return kind_; }
    // UnsupportedVersion: the version byte read.
    std::uint8_t version() const { return static_cast<std::uint8_t>(first_); }
    // CrcMismatch: the CRC stored in the page and the one computed over it.
    std::uint32_t claimed() const { return static_cast<std::uint32_t>(first_); }
    std::uint32_t computed() const { return static_cast<std::uint32_t>(second_); }
    // ContinuationMismatch: the page's continued-packet bit.
    bool continued() const { return first_ != 0; }
    // PacketTooLarge: the refused packet's length; JoinedPacketTooLarge: the reader's limit;
    // InputLimit: the unread bytes the refused push would have left.
    std::uint64_t length() const { return first_; }
    std::string message() const;

    friend bool operator==(const OggError&, const OggError&) = default;

private:
    OggError(Kind kind, std::uint64_t first, std::uint64_t second)
        : kind_(kind), first_(first), second_(second) {}

    Kind kind_ = Kind::BadCapturePattern;
    std::uint64_t first_ = 0;
    std::uint64_t second_ = 0;
};

}  // namespace tavrinel::container::ogg

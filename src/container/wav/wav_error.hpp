#pragma once
// The WAV parser's error (every one ends the parse; nothing partial is handed out), and the WAV
// writer's refusal of data its 32-bit size fields cannot describe.

#include <cstdint>
#include <string>

namespace tavrinel::container::wav {

class WavError {
public:
    enum class Kind : std::uint8_t {
        NotRiff = 0,
        MissingFmt = 1,
        TruncatedFmt = 2,
        UnsupportedFormatTag = 3,
        DataTooLarge = 4,
    };

    WavError() = default;
    static WavError not_riff() { return WavError(Kind::NotRiff, 0); }
    static WavError missing_fmt() { return WavError(Kind::MissingFmt, 0); }
    static WavError truncated_fmt() { return WavError(Kind::TruncatedFmt, 0); }
    static WavError unsupported_format_tag(std::uint16_t tag) {
        return WavError(Kind::UnsupportedFormatTag, tag);
    }
    // The writer's: the data would outgrow the RIFF and data chunk size fields.
    static WavError data_too_large() { return WavError(Kind::DataTooLarge, 0); }

    Kind kind() const { return kind_; }
    // UnsupportedFormatTag: the wFormatTag read.
    std::uint16_t format_tag() const { return format_tag_; }
    std::string message() const;

    friend bool operator==(const WavError&, const WavError&) = default;

private:
    WavError(Kind kind, std::uint16_t tag) : kind_(kind), format_tag_(tag) {}

    Kind kind_ = Kind::NotRiff;
    std::uint16_t format_tag_ = 0;
};

}  // namespace tavrinel::container::wav

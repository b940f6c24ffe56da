#pragma once
// The codec enumeration: one byte inside the library, an unsigned 32-bit value in C records.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrinel {

enum class Codec : std::uint8_t {
    H264 = 0,
    Hevc = 1,
    Av1 = 2,
    Vp9 = 3,
    Aac = 4,
    Opus = 5,
    Mp3 = 6,
    Vorbis = 7,
    WebVtt = 8,
    Tx3g = 9,
    RawVideo = 10,
    RawAudio = 11,
    Vp8 = 12,
    ProRes422Proxy = 13,
    ProRes422Lt = 14,
    ProRes422 = 15,
    ProRes422Hq = 16,
    ProRes4444 = 17,
    ProRes4444Xq = 18,
};

inline constexpr std::uint32_t kCodecCount = 19;

// The codec a C record's value names; none for a value outside 0-18.
std::optional<Codec> codec_from_u32(std::uint32_t value);

// The text form: the variant name ("H264", "ProRes4444Xq").
std::string_view codec_name(Codec codec);

}  // namespace tavrinel

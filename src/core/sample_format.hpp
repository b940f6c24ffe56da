#pragma once
// The PCM sample format: one byte inside the library, an unsigned 32-bit value in C records.
// Samples are always interleaved by channel.

#include <cstdint>
#include <string_view>

namespace tavrinel {

enum class SampleFormat : std::uint8_t {
    S16 = 0,  // signed 16-bit integer
    S32 = 1,  // signed 32-bit integer
    F32 = 2,  // 32-bit IEEE float
};

// Bytes of one sample of one channel.
constexpr std::uint32_t sample_bytes(SampleFormat format) {
    return format == SampleFormat::S16 ? 2 : 4;
}

// The text form: the bare name ("S16", "S32", "F32").
constexpr std::string_view sample_format_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::S16: return "S16";
        case SampleFormat::S32: return "S32";
        case SampleFormat::F32: return "F32";
    }
    return "?";
}

}  // namespace tavrinel

#pragma once
// The sample format a WAV file's fmt chunk describes.

#include <cstdint>

namespace tavrinel::container::wav {

inline constexpr std::uint16_t kFormatTagPcm = 1;
inline constexpr std::uint16_t kFormatTagIeeeFloat = 3;

struct WavFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits_per_sample = 0;
    bool is_float = false;  // IEEE float samples (format tag 3), else integer PCM (tag 1)

    std::uint16_t format_tag() const { return is_float ? kFormatTagIeeeFloat : kFormatTagPcm; }
    // Bytes per sample frame as the 16-bit header field holds it: channels times whole bytes per
    // sample, modulo 65536.
    std::uint16_t block_align() const {
        return static_cast<std::uint16_t>(channels * (bits_per_sample / 8));
    }
    // As the 32-bit header field holds it: sample rate times block align, modulo 2^32.
    std::uint32_t byte_rate() const { return sample_rate * std::uint32_t{block_align()}; }

    friend bool operator==(const WavFormat&, const WavFormat&) = default;
};

}  // namespace tavrinel::container::wav

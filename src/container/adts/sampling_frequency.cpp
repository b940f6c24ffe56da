/*
 * Looks up sampling rates and their ADTS indexes in one table, so the two directions cannot
 * disagree.
 */
#include "container/adts/sampling_frequency.hpp"

#include <array>

namespace tavrinel::container::adts {

namespace {
// The position is the index written to the stream, so the order must stay: 44100 is index 4.
constexpr std::array<std::uint32_t, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                  22050, 16000, 12000, 11025, 8000,  7350};
}  // namespace

std::optional<std::uint8_t> sampling_frequency_index(std::uint32_t sample_rate) {
    for (std::size_t i = 0; i < kRates.size(); ++i) {
        if (kRates[i] == sample_rate) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> sampling_frequency(std::uint8_t index) {
    // A 4-bit field can also hold 13 to 15, which lie past the table.
    if (index >= kRates.size()) return std::nullopt;
    return kRates[index];
}

}  // namespace tavrinel::container::adts

#pragma once
// What the ADTS reader and writer share: the header size without CRC, and the
// sampling_frequency_index table both directions (indexes 13 to 15 have no rate).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavrinel::container::adts {

inline constexpr std::size_t kHeaderSize = 7;

std::optional<std::uint8_t> sampling_frequency_index(std::uint32_t sample_rate);
std::optional<std::uint32_t> sampling_frequency(std::uint8_t index);

}  // namespace tavrinel::container::adts

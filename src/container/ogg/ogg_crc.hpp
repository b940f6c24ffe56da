#pragma once
// The Ogg page checksum: CRC-32 with polynomial 0x04C11DB7, most significant bit first, initial
// value 0 and no final inversion, over the whole page with its CRC field set to zero.

#include <cstdint>
#include <span>

namespace tavrinel::container::ogg {

// Continues a running checksum over more bytes; start with 0.
std::uint32_t ogg_crc_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

inline std::uint32_t ogg_crc(std::span<const std::uint8_t> bytes) {
    return ogg_crc_update(0, bytes);
}

}  // namespace tavrinel::container::ogg

/*
 * Computes the checksum a byte at a time through a 256-entry table built at compile time.
 */
#include "container/ogg/ogg_crc.hpp"

#include <array>

namespace tavrinel::container::ogg {
namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

// An entry is what one byte leaves after eight shifts. Byte 1 reaches the top bit after seven, so
// entry 1 is the polynomial itself.
constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ kPolynomial : crc << 1;
        }
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = make_table();

}  // namespace

std::uint32_t ogg_crc_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        crc = (crc << 8) ^ kTable[((crc >> 24) ^ byte) & 0xFFu];
    }
    return crc;
}

}  // namespace tavrinel::container::ogg

/*
 * Computes the checksum one byte at a time, using a table built at compile time that holds the
 * effect of eight single-bit steps for each top byte.
 */
#include "container/mpegts/mpeg_crc32.hpp"

#include <array>

namespace tavrinel::container::mpegts {

namespace {

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kTable = make_table();

}  // namespace

// Empty input returns the initial value. Running it over data followed by its own big-endian CRC
// gives 0.
std::uint32_t mpeg_crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc = (crc << 8) ^ kTable[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

}  // namespace tavrinel::container::mpegts

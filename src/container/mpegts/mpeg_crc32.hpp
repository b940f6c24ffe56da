#pragma once
// CRC-32/MPEG-2, the check value of every PSI section: polynomial 0x04C11DB7, initial value
// 0xFFFFFFFF, no reflection, no final XOR.

#include <cstdint>
#include <span>

namespace tavrinel::container::mpegts {

std::uint32_t mpeg_crc32(std::span<const std::uint8_t> bytes);

}  // namespace tavrinel::container::mpegts

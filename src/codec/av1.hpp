#pragma once
// AV1: the av1C decoder configuration record from a low-overhead OBU stream.

#include <cstdint>
#include <optional>
#include <span>

#include "core/bytes.hpp"

namespace tavrinel::codec {

// The av1C record of the first sequence header OBU: marker and version, the profile, level, tier,
// bit-depth and chroma fields read from that header (all 0 when it cannot be read), no initial
// presentation delay, then the whole OBU as it stands. None when there is no sequence header, or
// the walk meets an OBU with the forbidden bit set, without a size field, with a size of more than
// 8 bytes, or running past the end.
std::optional<Bytes> av1_find_sequence_header(std::span<const std::uint8_t> obus);

}  // namespace tavrinel::codec

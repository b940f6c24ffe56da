#pragma once
// The AV1 descriptors beyond f(n) (AV1 specification, section 4.10), read through the one bit
// reader of the codec layer.

#include <cstdint>

#include "codec/av1/av1_syntax_error.hpp"
#include "codec/h264/bit_reader.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::av1 {

// uvlc(): leading zeros, then as many bits; 32 leading zeros are refused.
Result<std::uint32_t, Av1SyntaxError> read_uvlc(h264::BitReader& reader);

// su(n), 1 <= n <= 32: n bits, two's complement.
Result<std::int32_t, Av1SyntaxError> read_su(h264::BitReader& reader, unsigned n);

// ns(n), n >= 1: a value below n in FloorLog2(n) or one more bits.
Result<std::uint32_t, Av1SyntaxError> read_ns(h264::BitReader& reader, std::uint32_t n);

}  // namespace tavrinel::codec::av1

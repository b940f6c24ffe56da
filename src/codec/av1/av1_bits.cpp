/*
 * Decodes three variable-length AV1 integers, doing the arithmetic in 64 bits so that the widest
 * values do not overflow on the way.
 */
#include "codec/av1/av1_bits.hpp"

#include <bit>

#include "codec/av1/read_macros.hpp"

namespace tavrinel::codec::av1 {

namespace {

constexpr unsigned kMaxUvlcLeadingZeros = 32;

}  // namespace

Result<std::uint32_t, Av1SyntaxError> read_uvlc(h264::BitReader& reader) {
    unsigned leading_zeros = 0;
    for (;;) {
        bool done = false;
        TAV_AV1_READ(done, reader.read_flag());
        if (done) break;
        if (++leading_zeros == kMaxUvlcLeadingZeros) {
            return Err(Av1SyntaxError::unsupported("uvlc() leading-zero prefix overflow"));
        }
    }
    std::uint32_t value = 0;
    TAV_AV1_READ(value, reader.read_bits(leading_zeros));
    // Bits 00101 have 2 leading zeros and the value 1, giving 1 + 3 = 4. With 31 zeros, the most
    // accepted, the result still fits 32 bits.
    return static_cast<std::uint32_t>(value + ((std::uint64_t{1} << leading_zeros) - 1));
}

Result<std::int32_t, Av1SyntaxError> read_su(h264::BitReader& reader, unsigned n) {
    std::uint32_t value = 0;
    TAV_AV1_READ(value, reader.read_bits(n));
    const std::int64_t sign = std::int64_t{1} << (n - 1);
    const auto wide = static_cast<std::int64_t>(value);
    // With n = 7, 127 has the sign bit 64 set and becomes 127 - 128 = -1.
    return static_cast<std::int32_t>((wide & sign) != 0 ? wide - 2 * sign : wide);
}

Result<std::uint32_t, Av1SyntaxError> read_ns(h264::BitReader& reader, std::uint32_t n) {
    const auto w = static_cast<unsigned>(std::bit_width(n));  // FloorLog2(n) + 1
    const std::uint64_t m = (std::uint64_t{1} << w) - n;
    std::uint32_t v = 0;
    TAV_AV1_READ(v, reader.read_bits(w - 1));
    // For n = 5, w and m are both 3: a 2-bit value of 0 to 2 is final, while 3 takes one more bit
    // and becomes 3 or 4.
    if (v < m) return v;
    std::uint32_t extra_bit = 0;
    TAV_AV1_READ(extra_bit, reader.read_bits(1));
    return static_cast<std::uint32_t>((std::uint64_t{v} << 1) - m + extra_bit);
}

}  // namespace tavrinel::codec::av1

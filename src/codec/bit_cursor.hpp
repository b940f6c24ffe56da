#pragma once
// A most-significant-bit-first reader over a byte range. Reading past the end gives zero bits
// and marks the cursor overrun, so a long syntax can be read straight through and checked once.
// It reads through the H.264 bit reader, the one bit reader of the codec layer.

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/h264/bit_reader.hpp"

namespace tavrinel::codec {

class BitCursor {
public:
    explicit BitCursor(std::span<const std::uint8_t> bytes) : reader_(bytes) {}

    bool overrun() const { return overrun_; }

    // The next `count` bits (at most 32) as an unsigned value.
    std::uint32_t bits(unsigned count) {
        if (count > 32) count = 32;
        if (count == 0) return 0;
        if (count <= reader_.bits_left()) return *reader_.read_bits(count);
        // The bits that remain, then zeros.
        overrun_ = true;
        const auto available = static_cast<unsigned>(reader_.bits_left());
        if (available == 0) return 0;
        const std::uint32_t head = *reader_.read_bits(available);
        return head << (count - available);
    }

    bool flag() { return bits(1) != 0; }

private:
    h264::BitReader reader_;
    bool overrun_ = false;
};

}  // namespace tavrinel::codec

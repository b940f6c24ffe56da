#pragma once
// A most-significant-bit-first reader over a byte range. Reading past the end gives zero bits
// and marks the cursor overrun, so a long syntax can be read straight through and checked once.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrinel::codec {

class BitCursor {
public:
    explicit BitCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool overrun() const { return overrun_; }

    // The next `count` bits (at most 32) as an unsigned value.
    std::uint32_t bits(unsigned count) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count && i < 32; ++i) value = (value << 1) | bit();
        return value;
    }

    bool flag() { return bit() != 0; }

private:
    std::uint32_t bit() {
        const std::size_t byte = position_ / 8;
        if (byte >= bytes_.size()) {
            overrun_ = true;
            return 0;
        }
        const unsigned shift = 7 - static_cast<unsigned>(position_ % 8);
        ++position_;
        return (bytes_[byte] >> shift) & 1u;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};

}  // namespace tavrinel::codec

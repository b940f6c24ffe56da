#pragma once
// The 16-byte initial AES-CTR input of one sample, read and incremented as one 128-bit
// big-endian integer that wraps from all ones to zero.

#include <array>
#include <cstdint>

namespace tavrinel::platform {

using CounterBlock = std::array<std::uint8_t, 16>;

inline void increment(CounterBlock& counter) {
    for (auto byte = counter.rbegin(); byte != counter.rend(); ++byte) {
        if (++*byte != 0) return;
    }
}

}  // namespace tavrinel::platform

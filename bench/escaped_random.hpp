#pragma once
// Random coded-slice stand-ins for the benchmarks: random bytes with emulation prevention applied,
// so no start code appears inside a unit.

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline void append_escaped_random(std::vector<std::uint8_t>& out, std::size_t size, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    int zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto value = static_cast<std::uint8_t>(byte(rng));
        if (zeros >= 2 && value <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(value);
        zeros = value == 0 ? zeros + 1 : 0;
    }
}

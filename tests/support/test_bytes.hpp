#pragma once
// Byte helpers shared by the test-support headers: literals written as hex text, hex text out for
// readable comparisons, and the committed fixtures read whole.

#include <gtest/gtest.h>

#include "support/fixtures.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrinel::testing {

// "FF F1 4C" -> {0xFF, 0xF1, 0x4C}; spaces are ignored.
inline std::vector<std::uint8_t> hex_bytes(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c != ' ') digits.push_back(c);
    }
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// {0x4F, 0x67} -> "4F 67": upper-case digits, a space between bytes.
inline std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t byte : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

inline std::vector<std::uint8_t> to_vector(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// A whole file, which the test expects to exist.
inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "missing fixture " << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A committed fixture, by its path below tests/fixtures.
inline std::vector<std::uint8_t> read_fixture(const std::string& relative) {
    return read_file(fixture_path(relative));
}

}  // namespace tavrinel::testing

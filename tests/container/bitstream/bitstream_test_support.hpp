#pragma once
// Byte helpers for the bitstream tests: literals written as hex text, hex text out for readable
// comparisons, and the committed fixtures.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tavrinel::container::bitstream::testing {

// "00 00 01 65" -> {0x00, 0x00, 0x01, 0x65}; spaces are ignored.
inline std::vector<std::uint8_t> hex_bytes(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (const char c : text) {
        if (c != ' ') digits.push_back(c);
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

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

inline std::vector<std::uint8_t> fixture(const std::string& name) {
    const std::string path = std::string(TAVRINEL_FIXTURES_DIR) + "/bitstream/" + name;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "missing fixture " << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream cut into the access units a fixture's .access_units file lists, one size a line.
inline std::vector<std::span<const std::uint8_t>> access_units(std::span<const std::uint8_t> stream,
                                                               const std::string& sizes_name) {
    const auto text = fixture(sizes_name);
    std::istringstream sizes(std::string(text.begin(), text.end()));
    std::vector<std::span<const std::uint8_t>> units;
    std::size_t at = 0;
    for (std::size_t size = 0; sizes >> size; at += size) {
        if (size > stream.size() - at) {
            ADD_FAILURE() << sizes_name << " lists more bytes than the stream holds";
            return {};
        }
        units.push_back(stream.subspan(at, size));
    }
    EXPECT_EQ(at, stream.size()) << sizes_name << " leaves bytes out";
    return units;
}

}  // namespace tavrinel::container::bitstream::testing

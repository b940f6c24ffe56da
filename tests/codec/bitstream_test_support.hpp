#pragma once
// Byte helpers for the bitstream tests: literals written as hex text, hex text out for readable
// comparisons, and the committed fixtures.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_bytes.hpp"

namespace tavrinel::codec::testing {

using tavrinel::testing::hex;
using tavrinel::testing::hex_bytes;
using tavrinel::testing::to_vector;

// A committed fixture, by its name below tests/fixtures/bitstream.
inline std::vector<std::uint8_t> fixture(const std::string& name) {
    return tavrinel::testing::read_fixture("bitstream/" + name);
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

}  // namespace tavrinel::codec::testing

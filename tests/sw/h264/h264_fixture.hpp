#pragma once
// The committed H.264 fixtures (tests/fixtures/h264, made by the script beside them) cut into
// their parsed NAL units.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/h264/nal_unit.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::sw::h264::testing {

using tavrinel::testing::read_fixture;

inline std::vector<codec::h264::NalUnit> fixture_units(const std::string& name) {
    const std::vector<std::uint8_t> stream = read_fixture("h264/" + name + ".h264");
    std::vector<codec::h264::NalUnit> units;
    const auto views = codec::h264::split_annex_b(stream);
    EXPECT_TRUE(views.ok()) << name;
    if (!views) return units;
    for (const auto view : *views) {
        auto unit = codec::h264::parse_nal_unit(view);
        EXPECT_TRUE(unit.ok()) << name;
        if (unit) units.push_back(std::move(*unit));
    }
    return units;
}

}  // namespace tavrinel::sw::h264::testing

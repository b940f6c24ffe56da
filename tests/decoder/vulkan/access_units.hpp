#pragma once
// Annex B streams (H.264, HEVC) cut into units and access units, as the Vulkan decoder's tests
// feed them to the decoder one access unit a packet.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/h264/nal_unit.hpp"
#include "core/codec.hpp"

namespace tavrinel::decoder::vulkan {

// One unit of an Annex B stream: its bytes without start code, and its type.
struct Unit {
    std::vector<std::uint8_t> bytes;
    std::uint8_t type = 0;
};

inline std::vector<Unit> units_of(const std::vector<std::uint8_t>& stream, bool hevc) {
    const auto split = codec::h264::split_annex_b(stream);
    EXPECT_TRUE(split.ok());
    std::vector<Unit> units;
    for (const auto unit : split.value()) {
        units.push_back({{unit.begin(), unit.end()},
                         static_cast<std::uint8_t>(hevc ? (unit[0] >> 1) & 0x3F : unit[0] & 0x1F)});
    }
    return units;
}

inline std::vector<std::uint8_t> annex_b(const std::vector<Unit>& units) {
    std::vector<std::uint8_t> out;
    for (const Unit& unit : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.bytes.begin(), unit.bytes.end());
    }
    return out;
}

inline bool is_slice(const Unit& unit, bool hevc) { return hevc ? unit.type < 32 : unit.type == 1 || unit.type == 5; }

// Access units: every unit up to and including the next slice.
inline std::vector<std::vector<Unit>> access_units(const std::vector<Unit>& units, bool hevc) {
    std::vector<std::vector<Unit>> out(1);
    for (const Unit& unit : units) {
        out.back().push_back(unit);
        if (is_slice(unit, hevc)) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

// The packets the tests feed a stream in: one access unit each (AV1: the whole stream, one packet).
inline std::vector<std::vector<std::uint8_t>> packets_of(const std::vector<std::uint8_t>& stream, Codec codec) {
    if (codec == Codec::Av1) return {stream};
    const bool hevc = codec == Codec::Hevc;
    std::vector<std::vector<std::uint8_t>> packets;
    for (const auto& au : access_units(units_of(stream, hevc), hevc)) packets.push_back(annex_b(au));
    return packets;
}

}  // namespace tavrinel::decoder::vulkan

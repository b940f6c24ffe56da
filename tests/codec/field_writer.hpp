#pragma once
// Writes parameter set fields most significant bit first, for the SPS cases no encoder at hand
// produces: sub-layer profiles, separate colour planes, out-of-range values, cut-short units.

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "codec/bitstream_test_support.hpp"

namespace tavrinel::codec::testing {

class FieldWriter {
public:
    FieldWriter& u(std::uint64_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) put(static_cast<unsigned>((value >> i) & 1));
        return *this;
    }

    // Exp-Golomb: as many zeros as the code of value + 1 has bits after its leading one.
    FieldWriter& ue(std::uint32_t value) {
        const std::uint64_t code = std::uint64_t{value} + 1;
        const auto width = static_cast<unsigned>(std::bit_width(code));
        return u(0, width - 1).u(code, width);
    }

    FieldWriter& bytes(std::string_view hex) {
        for (const std::uint8_t byte : hex_bytes(hex)) u(byte, 8);
        return *this;
    }

    // What was written, the last byte filled up with zero bits: a unit cut short right there.
    std::vector<std::uint8_t> cut() const { return bytes_; }

    // The fields and the stop bit behind them: an SPS as the parsers read it.
    std::vector<std::uint8_t> rbsp() const {
        FieldWriter ended = *this;
        ended.u(1, 1);
        return ended.bytes_;
    }

    // The same with emulation prevention added, as the unit stands in a stream.
    std::vector<std::uint8_t> unit() const {
        std::vector<std::uint8_t> out;
        int zeros = 0;
        for (const std::uint8_t byte : rbsp()) {
            if (zeros >= 2 && byte <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    void put(unsigned bit) {
        if (bit_count_ % 8 == 0) bytes_.push_back(0);
        if (bit != 0) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> (bit_count_ % 8));
        ++bit_count_;
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t bit_count_ = 0;
};

// An HEVC SPS up to profile_tier_level: NAL header, VPS id 0, the sub-layer count, temporal id
// nesting, and a Main general profile at level 3.0 (the flags x265 writes).
inline FieldWriter hevc_sps_head(unsigned max_sub_layers_minus1) {
    FieldWriter sps;
    sps.bytes("42 01").u(0, 4).u(max_sub_layers_minus1, 3).u(1, 1);
    sps.bytes("01 60 00 00 00 90 00 00 00 00 00 5A");
    return sps;
}

// The fields from sps_seq_parameter_set_id to the bit depths, for a 64x64 picture without
// conformance window.
inline FieldWriter hevc_sps_format(FieldWriter sps, std::uint32_t chroma_format_idc,
                                   std::uint32_t bit_depth_luma_minus8,
                                   std::uint32_t bit_depth_chroma_minus8) {
    sps.ue(0).ue(chroma_format_idc);
    if (chroma_format_idc == 3) sps.u(0, 1);
    sps.ue(64).ue(64).u(0, 1).ue(bit_depth_luma_minus8).ue(bit_depth_chroma_minus8);
    return sps;
}

}  // namespace tavrinel::codec::testing

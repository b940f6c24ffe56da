#pragma once
// A code table turned into lookups on the next bits of the stream: the first 8 bits index one
// table, and codes longer than 8 bits continue in a second table per 8-bit prefix. Built once
// from the standard's code words; matching is exact, so a code word matches precisely where the
// bit-by-bit search of the table would.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/h264/bit_reader.hpp"
#include "codec/h264/h264_error.hpp"
#include "core/result.hpp"
#include "sw/h264/cavlc_tables.hpp"

namespace tavrinel::sw::h264 {

struct VlcMatch {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::uint8_t length = 0;  // 0: no code word
};

class VlcLookup {
public:
    // The codes whose second value is `only_second`, or all of them when it is negative.
    explicit VlcLookup(std::span<const VlcCode> codes, int only_second = -1);

    // The code word at the start of 32 bits (most significant first), or length 0.
    VlcMatch match(std::uint32_t bits) const {
        const Slot& slot = first_[bits >> 24];
        if (slot.sub_bits == 0) return slot.match;
        const std::uint32_t rest = (bits << 8) >> (32 - slot.sub_bits);
        return second_[slot.sub_offset + rest];
    }

    // Reads one code word: Truncated when the data ends before it does, InvalidCavlcCodeword
    // when the next 20 bits begin with none.
    Result<VlcMatch, codec::h264::H264Error> read(codec::h264::BitReader& reader) const {
        const VlcMatch found = match(reader.peek32());
        if (found.length != 0 && found.length <= reader.bits_left()) {
            reader.skip(found.length);
            return found;
        }
        return Err(failure(reader, found));
    }

    // Why the code word at the reader's position cannot be taken: InvalidCavlcCodeword, or
    // Truncated (the reader moved to the end).
    static codec::h264::H264Error failure(codec::h264::BitReader& reader, VlcMatch found);

private:
    struct Slot {
        VlcMatch match;
        std::uint8_t sub_bits = 0;
        std::uint32_t sub_offset = 0;
    };


    std::array<Slot, 256> first_{};
    std::vector<VlcMatch> second_;
};

}  // namespace tavrinel::sw::h264

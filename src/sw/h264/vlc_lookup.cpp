/*
 * Turns a list of code words, spelled as strings of 0 and 1, into a two-level table. The first 8
 * bits pick a slot, which holds the match itself or points to a sub-table for longer codes.
 * Construction takes three passes, because a sub-table can be sized only after the longest code
 * under its prefix is known. Lookups that find no usable match end in `failure`, which picks the
 * error.
 */
#include "sw/h264/vlc_lookup.hpp"

#include <cstring>

#include "core/fault.hpp"

namespace tavrinel::sw::h264 {

namespace {

constexpr unsigned kFirstBits = 8;
// A code word that matches nothing within this many bits is invalid.
constexpr std::uint64_t kMaxSearchBits = 20;

std::uint32_t code_value(const char* bits, unsigned length) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < length; ++i) value = (value << 1) | (bits[i] == '1' ? 1u : 0u);
    return value;
}

}  // namespace

// A negative `only_second` takes in every code; otherwise codes with another `second` are skipped
// in both filling passes.
VlcLookup::VlcLookup(std::span<const VlcCode> codes, int only_second) {
    const auto wanted = [&](const VlcCode& code) {
        return only_second < 0 || code.second == only_second;
    };
    std::array<unsigned, 256> longest{};
    for (const VlcCode& code : codes) {
        if (!wanted(code)) continue;
        const auto length = static_cast<unsigned>(std::strlen(code.bits));
        TAV_CHECK(length > 0 && length <= 16);
        const std::uint32_t value = code_value(code.bits, length);
        const VlcMatch match{code.first, code.second, static_cast<std::uint8_t>(length)};
        if (length <= kFirstBits) {
            // A short code owns every slot that starts with it: 011 has value 3, so it fills the
            // 32 slots from 96 to 127.
            const std::uint32_t begin = value << (kFirstBits - length);
            for (std::uint32_t i = 0; i < (1u << (kFirstBits - length)); ++i) {
                first_[begin + i].match = match;
            }
        } else {
            const std::uint32_t prefix = value >> (length - kFirstBits);
            longest[prefix] = std::max(longest[prefix], length - kFirstBits);
        }
    }
    for (std::uint32_t prefix = 0; prefix < 256; ++prefix) {
        if (longest[prefix] == 0) continue;
        first_[prefix].sub_bits = static_cast<std::uint8_t>(longest[prefix]);
        first_[prefix].sub_offset = static_cast<std::uint32_t>(second_.size());
        // Sub-tables lie end to end, each with a power of two entries. Offsets are stored and not
        // pointers, so growing the vector does not disturb earlier slots.
        second_.resize(second_.size() + (std::size_t{1} << longest[prefix]));
    }
    for (const VlcCode& code : codes) {
        const auto length = static_cast<unsigned>(std::strlen(code.bits));
        if (!wanted(code) || length <= kFirstBits) continue;
        const std::uint32_t value = code_value(code.bits, length);
        const Slot& slot = first_[value >> (length - kFirstBits)];
        const unsigned rest_bits = length - kFirstBits;
        const std::uint32_t rest = value & ((1u << rest_bits) - 1);
        // Shorter codes repeat here too: in a sub-table of 3 bits, a code with the single
        // remaining bit 1 fills entries 4 to 7.
        const std::uint32_t begin = rest << (slot.sub_bits - rest_bits);
        for (std::uint32_t i = 0; i < (1u << (slot.sub_bits - rest_bits)); ++i) {
            second_[slot.sub_offset + begin + i] =
                VlcMatch{code.first, code.second, static_cast<std::uint8_t>(length)};
        }
    }
}

codec::h264::H264Error VlcLookup::failure(codec::h264::BitReader& reader, VlcMatch found) {
    // Length 0 marks an entry no code filled. It counts as an invalid code word only while enough
    // bits remain; near the end of the data the cause is taken to be truncation.
    if (found.length == 0 && reader.bits_left() >= kMaxSearchBits) {
        return codec::h264::H264Error::InvalidCavlcCodeword;
    }
    return reader.truncate();
}

}  // namespace tavrinel::sw::h264

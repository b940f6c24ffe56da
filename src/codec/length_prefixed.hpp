#pragma once
// NAL units with big-endian length prefixes (the form ISO base media files carry), to and from
// Annex B.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "codec/annex_b.hpp"
#include "core/bytes.hpp"

namespace tavrinel::codec {

// Annex B bytes from length-prefixed units: each unit gets 00 00 00 01. The length size is 1, 2
// or 4 bytes (0 counts as 1, above 4 as 4); 3 is not a size the formats allow and gives nothing.
// A unit that runs past the end stops the walk; the units before it are kept.
Bytes length_prefixed_to_annex_b(std::span<const std::uint8_t> input, std::uint8_t length_size);

// True when the bytes are a chain of NAL units behind big-endian lengths of length_size bytes (1,
// 2 or 4) that ends exactly at their end, every unit at least one byte with its forbidden zero bit
// clear. Such bytes can begin with what reads as a start code (with 4-byte lengths, a first unit of
// 1 byte, or of 256 to 511 bytes, gives 00 00 00 01 or 00 00 01) and are not Annex B.
bool is_length_prefixed(std::span<const std::uint8_t> bytes, std::uint8_t length_size);

// Appends 00 00 00 01 and the unit.
void append_annex_b_unit(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> unit);

// Every unit of the lists, in order, each behind 00 00 00 01 (an empty unit still gets its code).
Bytes units_to_annex_b(std::initializer_list<std::span<const Bytes>> lists);

// The units of an Annex B access unit, each written as a 4-byte big-endian length and its bytes,
// in order; `keep(unit)` sees every unit first and answers whether it is written. None when a unit
// is too long for a 4-byte length.
template <class Keep>
std::optional<std::vector<std::uint8_t>> annex_b_to_length_prefixed_units(
    std::span<const std::uint8_t> access_unit, Keep&& keep) {
    // A unit behind a 3-byte code grows by one byte; the room covers the units of any ordinary
    // access unit, so the output is allocated once.
    constexpr std::size_t kGrowthRoom = 64;
    std::vector<std::uint8_t> out;
    out.reserve(access_unit.size() + kGrowthRoom);
    AnnexBNalIter units(access_unit);
    while (const auto unit = units.next()) {
        if (!keep(*unit)) continue;
        if (unit->size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        const auto size = static_cast<std::uint32_t>(unit->size());
        const std::uint8_t prefix[4] = {
            static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
            static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
        out.insert(out.end(), prefix, prefix + 4);
        out.insert(out.end(), unit->begin(), unit->end());
    }
    return out;
}

}  // namespace tavrinel::codec

#pragma once
// NAL units behind 16-bit big-endian lengths, as avcC and hvcC list their parameter sets.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "core/byte_reader.hpp"
#include "core/bytes.hpp"

namespace tavrinel::codec {

inline bool fits_sized_unit(std::span<const std::uint8_t> unit) {
    return unit.size() <= std::numeric_limits<std::uint16_t>::max();
}

// Reads `count` units and appends copies to `out` (or only steps over them when `out` is null);
// false when a length or a unit does not fit in what remains. Nothing is reserved from the count:
// each unit is checked before it is copied.
inline bool read_sized_units(ByteReader& cursor, std::uint32_t count, std::vector<Bytes>* out) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto length = cursor.be16();
        if (!length) return false;
        const auto unit = cursor.take(*length);
        if (!unit) return false;
        if (out != nullptr) out->push_back(Bytes::copy_of(*unit));
    }
    return true;
}

}  // namespace tavrinel::codec

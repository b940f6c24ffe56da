#pragma once
// One HEVC NAL unit as the Vulkan decoder reads it: the two-byte header and the RBSP behind it.
// Only the base layer is taken.

#include <cstdint>
#include <span>

#include "codec/hevc/hevc_syntax_error.hpp"
#include "core/bytes.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::hevc {

enum class HevcNalKind : std::uint8_t {
    Slice = 0,  // 0 to 9: TRAIL, TSA, STSA, RADL, RASL
    Idr = 1,    // 19, 20
    Cra = 2,    // 21
    Vps = 3,    // 32
    Sps = 4,    // 33
    Pps = 5,    // 34
    Other = 6,  // every other type, BLA included
};

HevcNalKind hevc_nal_kind(std::uint8_t nal_unit_type);

struct HevcNalUnit {
    Bytes rbsp;  // the bytes after the header, emulation prevention removed
    HevcNalKind kind = HevcNalKind::Other;
    std::uint8_t nal_unit_type = 0;
    std::uint8_t nuh_layer_id = 0;  // always 0: other layers are refused
    std::uint8_t temporal_id = 0;   // nuh_temporal_id_plus1 - 1

    friend bool operator==(const HevcNalUnit&, const HevcNalUnit&) = default;
};

// The unit's bytes as Annex B splitting delivers them, header first. forbidden_zero_bit is not
// checked.
Result<HevcNalUnit, HevcSyntaxError> parse_hevc_nal_header(std::span<const std::uint8_t> unit);

}  // namespace tavrinel::codec::hevc

/*
 * Checks the two header bytes of an HEVC NAL unit, sorts its type number into the kinds the
 * decoder tells apart, and unescapes the payload into a buffer of its own.
 */
#include "codec/hevc/hevc_nal_unit.hpp"

#include "codec/nal_header.hpp"
#include "codec/parameter_set_fields.hpp"

namespace tavrinel::codec::hevc {

// Types 10 to 18 and everything from 22 to 31 end up as Other.
HevcNalKind hevc_nal_kind(std::uint8_t nal_unit_type) {
    if (nal_unit_type <= 9) return HevcNalKind::Slice;
    switch (nal_unit_type) {
        case 19:
        case 20: return HevcNalKind::Idr;
        case 21: return HevcNalKind::Cra;
        case 32: return HevcNalKind::Vps;
        case 33: return HevcNalKind::Sps;
        case 34: return HevcNalKind::Pps;
        default: return HevcNalKind::Other;
    }
}

Result<HevcNalUnit, HevcSyntaxError> parse_hevc_nal_header(std::span<const std::uint8_t> unit) {
    constexpr std::size_t kHeaderBytes = 2;
    if (unit.size() < kHeaderBytes) return Err(h264::H264Error::Truncated);
    // The 6-bit layer id straddles both bytes. For 42 01 the layer is 0, the type 33 (an SPS) and
    // temporal_id_plus1 is 1.
    const unsigned layer = ((unit[0] & 1u) << 5) | (unit[1] >> 3);
    if (layer != 0) {
        return Err(HevcSyntaxError::unsupported(
            "nuh_layer_id != 0 (multi-layer/scalable HEVC) is not supported"));
    }
    const unsigned temporal_id_plus1 = unit[1] & 7u;
    // Zero is forbidden by HEVC, and the subtraction below would turn it into temporal id 255.
    if (temporal_id_plus1 == 0) return Err(h264::H264Error::Truncated);
    HevcNalUnit nal;
    nal.nal_unit_type = hevc_nal_type(unit[0]);
    nal.kind = hevc_nal_kind(nal.nal_unit_type);
    nal.temporal_id = static_cast<std::uint8_t>(temporal_id_plus1 - 1);
    nal.rbsp = Bytes::adopt(unescape_unit(unit.subspan(kHeaderBytes)));
    return nal;
}

}  // namespace tavrinel::codec::hevc

#pragma once
// The first part of a slice segment header as the Vulkan decoder reads it: one slice segment a
// picture, I and P slices, the picture order count and the slice's own short-term reference
// picture set. Also the parameter sets of a decoder configuration.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "codec/h264/bit_reader.hpp"
#include "codec/hevc/hevc_nal_unit.hpp"
#include "codec/hevc/hevc_pps.hpp"
#include "codec/hevc/hevc_sps.hpp"
#include "codec/hevc/hevc_st_ref_pic_set.hpp"
#include "codec/hevc/hevc_syntax_error.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::hevc {

inline constexpr std::uint8_t kHevcSliceP = 1;
inline constexpr std::uint8_t kHevcSliceI = 2;

struct HevcSliceHeader {
    // What a picture other than IDR adds.
    struct NonIdr {
        std::uint32_t slice_pic_order_cnt_lsb = 0;
        HevcStRefPicSet st_ref_pic_set;

        friend bool operator==(const NonIdr&, const NonIdr&) = default;
    };

    std::optional<NonIdr> non_idr;  // empty for an IDR picture
    std::uint32_t slice_pic_parameter_set_id = 0;  // not compared with the PPS in use
    std::uint8_t slice_type = kHevcSliceI;         // kHevcSliceP or kHevcSliceI

    bool idr() const { return !non_idr.has_value(); }

    // From the first bit of the slice RBSP, with the parameter sets of the session; the rest of
    // the header (long-term pictures, SAO, weights, QP, ...) is left unread.
    static Result<HevcSliceHeader, HevcSyntaxError> parse(h264::BitReader& reader,
                                                          const HevcSps& sps, const HevcPps& pps,
                                                          HevcNalKind kind);

    friend bool operator==(const HevcSliceHeader&, const HevcSliceHeader&) = default;
};

// The last valid SPS and PPS among the Annex B units of a decoder configuration; anything else
// (an hvcC record, malformed or refused parameter sets) is passed over.
std::pair<std::optional<HevcSps>, std::optional<HevcPps>> hevc_parameter_sets_from_config(
    std::span<const std::uint8_t> config);

}  // namespace tavrinel::codec::hevc

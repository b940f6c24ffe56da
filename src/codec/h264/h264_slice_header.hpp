#pragma once
// The slice header of an I slice, as the software intra decoder reads it.

#include <cstdint>
#include <optional>

#include "codec/h264/bit_reader.hpp"
#include "codec/h264/h264_error.hpp"
#include "codec/h264/h264_pps.hpp"
#include "codec/h264/h264_sps.hpp"
#include "codec/h264/nal_unit.hpp"
#include "codec/h264/syntax_walk.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::h264 {

struct H264SliceHeader {
    std::optional<std::uint32_t> idr_pic_id;  // exactly for an IDR slice
    std::uint32_t pic_order_cnt_lsb = 0;
    std::uint32_t first_mb_in_slice = 0;
    std::uint32_t pic_parameter_set_id = 0;
    std::uint32_t frame_num = 0;
    std::int32_t slice_qp_delta = 0;
    std::uint8_t slice_type = 2;  // always I

    // From the first bit of the slice RBSP; leaves the reader at the first bit of the slice data.
    // Field pictures, picture order count types other than 0 and slices other than I are
    // refused.
    static Result<H264SliceHeader, H264Error> parse(BitReader& reader, const H264Sps& sps,
                                                    const H264Pps& pps, NalKind kind,
                                                    std::uint8_t nal_ref_idc);

    friend bool operator==(const H264SliceHeader&, const H264SliceHeader&) = default;
};

}  // namespace tavrinel::codec::h264

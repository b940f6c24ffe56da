#pragma once
// The reference pictures of a slice: the H.264 list 0 of a P slice with its short-term
// modification, and the picture order counts of an HEVC short-term reference picture set.

#include <cstdint>
#include <span>
#include <vector>

#include "codec/h264/syntax_walk.hpp"
#include "codec/hevc/hevc_st_ref_pic_set.hpp"
#include "decoder/vulkan/dpb.hpp"

namespace tavrinel::decoder::vulkan {

// A reference as the decode command names it: the slot and a copy of what it holds.
struct H264ReferenceEntry {
    std::uint32_t slot_index = 0;
    DpbSlot slot;

    friend bool operator==(const H264ReferenceEntry&, const H264ReferenceEntry&) = default;
};

// The initial list 0 of a P frame: the reference slots by descending order key (PicNum), slot
// order kept between equal keys. Not cut to the active count.
std::vector<std::uint32_t> build_h264_p_ref_list(const Dpb& dpb);

// ref_pic_list_modification for short-term pictures (modification_of_pic_nums_idc 0 and 1; other
// entries are skipped), with CurrPicNum = the slice's frame_num and MaxPicNum = max_frame_num. An
// entry naming no reference in the DPB is skipped.
std::vector<std::uint32_t> apply_ref_pic_list_modification(
    std::vector<std::uint32_t> list, const Dpb& dpb,
    std::span<const codec::h264::RefPicListModification> entries, std::int32_t curr_pic_num,
    std::int32_t max_pic_num);

// PocStCurrBefore and PocStCurrAfter: the current picture order count plus each delta whose
// picture the current picture uses, in entry order. In 64 bits, so no delta can overflow them.
struct HevcRpsPocs {
    std::vector<std::int64_t> before;
    std::vector<std::int64_t> after;

    friend bool operator==(const HevcRpsPocs&, const HevcRpsPocs&) = default;
};

HevcRpsPocs derive_hevc_rps_pocs(const codec::hevc::HevcStRefPicSet& rps, std::int32_t current_poc);

}  // namespace tavrinel::decoder::vulkan

/*
 * Moves a BitReader past syntax whose values the header walks do not keep: scaling lists,
 * prediction weights and reference marking. These elements have variable lengths, so each must be
 * decoded to find where the next begins, and one wrong condition or count would shift every later
 * field. The first failed read is returned to the walk, which stops there.
 */
#include "codec/h264/syntax_walk.hpp"

#include <algorithm>
#include <array>

namespace tavrinel::codec::h264 {

bool sps_has_format_elements(std::uint8_t profile_idc) {
    static constexpr std::array<std::uint8_t, 13> kProfiles = {100, 110, 122, 244, 44,  83, 86,
                                                               118, 128, 138, 139, 134, 135};
    return std::find(kProfiles.begin(), kProfiles.end(), profile_idc) != kProfiles.end();
}

Status<H264Error> parse_scaling_list(BitReader& reader, std::uint32_t size) {
    std::int32_t last_scale = 8;
    std::int32_t next_scale = 8;
    // A next_scale of 0 ends the coded entries early; reading on to size would swallow the
    // elements behind the list.
    for (std::uint32_t j = 0; j < size && next_scale != 0; ++j) {
        std::int32_t delta_scale = 0;
        TAV_H264_READ(delta_scale, reader.read_se());
        std::int32_t sum = 0;
        // delta_scale may be nearly any 32-bit value, so both additions are checked to avoid
        // signed overflow.
        if (__builtin_add_overflow(last_scale, delta_scale, &sum) ||
            __builtin_add_overflow(sum, 256, &sum)) {
            return Err(H264Error::FieldOverflow);
        }
        next_scale = sum % 256;
        // The remainder keeps the sign of sum, so this brings it into 0 to 255: last_scale 8 and
        // delta_scale -300 give sum -36, then 220.
        if (next_scale < 0) next_scale += 256;
        if (next_scale != 0) last_scale = next_scale;
    }
    return {};
}

Status<H264Error> skip_scaling_matrix(BitReader& reader, std::uint32_t lists) {
    constexpr std::uint32_t kListsOf16 = 6;
    for (std::uint32_t i = 0; i < lists; ++i) {
        bool present = false;
        TAV_H264_READ(present, reader.read_flag());
        // The first six lists are 4x4 and the later ones 8x8; an absent list takes only its flag.
        if (present) TAV_H264_CHECK(parse_scaling_list(reader, i < kListsOf16 ? 16 : 64));
    }
    return {};
}

Status<H264Error> skip_pred_weight_table(BitReader& reader, std::uint32_t num_ref_idx_l0_active) {
    TAV_H264_CHECK(reader.read_ue());  // luma_log2_weight_denom
    TAV_H264_CHECK(reader.read_ue());  // chroma_log2_weight_denom
    // Each entry takes at least two bits, so the data bounds the loop.
    for (std::uint32_t i = 0; i < num_ref_idx_l0_active; ++i) {
        bool luma = false;
        TAV_H264_READ(luma, reader.read_flag());
        if (luma) {
            TAV_H264_CHECK(reader.read_se());  // luma_weight_l0
            TAV_H264_CHECK(reader.read_se());  // luma_offset_l0
        }
        bool chroma = false;
        TAV_H264_READ(chroma, reader.read_flag());
        if (chroma) {
            for (int j = 0; j < 4; ++j) TAV_H264_CHECK(reader.read_se());  // weight, offset x2
        }
    }
    return {};
}

namespace {

// Operations 1 and 3 carry difference_of_pic_nums_minus1, 2 long_term_pic_num, 3 and 6
// long_term_frame_idx, 4 max_long_term_frame_idx_plus1; the others none.
constexpr std::uint32_t operand_count(std::uint32_t operation) {
    switch (operation) {
        case 1:
        case 2:
        case 4:
        case 6: return 1;
        case 3: return 2;
        // An operation above 6 also lands here and is passed over as having no operand, not
        // refused.
        default: return 0;
    }
}

}  // namespace

Status<H264Error> parse_dec_ref_pic_marking(BitReader& reader, bool idr) {
    // An IDR picture has these two flags in place of the adaptive flag and its operation list.
    if (idr) {
        TAV_H264_CHECK(reader.read_flag());  // no_output_of_prior_pics_flag
        TAV_H264_CHECK(reader.read_flag());  // long_term_reference_flag
        return {};
    }
    bool adaptive = false;
    TAV_H264_READ(adaptive, reader.read_flag());
    if (!adaptive) return {};
    // Each operation takes at least one bit, so the data bounds the loop.
    for (;;) {
        std::uint32_t operation = 0;
        TAV_H264_READ(operation, reader.read_ue());
        // Operation 0 ends the list and has no operand: the codes 3, 5, 0, 0 are operation 3 with
        // two operands, then the end.
        if (operation == 0) return {};
        for (std::uint32_t i = 0; i < operand_count(operation); ++i) {
            TAV_H264_CHECK(reader.read_ue());
        }
    }
}

}  // namespace tavrinel::codec::h264

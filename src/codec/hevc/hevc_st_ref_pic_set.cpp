#include "codec/hevc/hevc_st_ref_pic_set.hpp"

#include "codec/hevc/read_helpers.hpp"

namespace tavrinel::codec::hevc {

namespace {

// The pictures of one side: each delta_poc_sN_minus1 moves one step further from the current
// picture (direction -1 before it, +1 after it).
Status<HevcSyntaxError> read_side(h264::BitReader& reader, std::uint32_t count,
                                  std::int64_t direction, HevcRpsList& list) {
    std::int64_t delta = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t step = 0;
        TAV_H264_READ(step, detail::read_ue_plus(reader, 1));
        delta += direction * std::int64_t{step};
        if (step > INT32_MAX || delta < INT32_MIN || delta > INT32_MAX) {
            return Err(h264::H264Error::FieldOverflow);
        }
        HevcRpsEntry entry{.delta_poc = static_cast<std::int32_t>(delta)};
        TAV_H264_READ(entry.used_by_curr_pic, reader.read_flag());
        list.push_back(entry);
    }
    return {};
}

}  // namespace

Result<HevcStRefPicSet, HevcSyntaxError> parse_st_ref_pic_set(h264::BitReader& reader) {
    std::uint32_t negative = 0;
    std::uint32_t positive = 0;
    TAV_H264_READ(negative, reader.read_ue());
    TAV_H264_READ(positive, reader.read_ue());
    if (negative > kMaxRpsPictures || positive > kMaxRpsPictures) {
        return Err(HevcSyntaxError::unsupported(
            "short_term_ref_pic_set with more than 8 negative or positive pictures exceeds "
            "StdVideoDecodeH265PictureInfo's RefPicSet array capacity"));
    }
    HevcStRefPicSet set;
    TAV_H264_CHECK(read_side(reader, negative, -1, set.negative));
    TAV_H264_CHECK(read_side(reader, positive, 1, set.positive));
    return set;
}

}  // namespace tavrinel::codec::hevc

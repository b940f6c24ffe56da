#include "encoder/d3d12/gop_counter.hpp"

#include <algorithm>

namespace tavrinel::encoder::d3d12 {

GopStep D3d12GopCounter::step() {
    GopStep out;
    if (intra_refresh_period_ > 0) {
        if (!started_) {
            out.idr = true;
            frame_number_ = 0;
        } else {
            ++frame_number_;
            out.intra_refresh = true;
            out.intra_refresh_index = intra_refresh_position_;
            intra_refresh_position_ = (intra_refresh_position_ + 1) % intra_refresh_period_;
        }
    } else if (idr_period_ >= 2) {
        out.idr = position_ == 0;
        frame_number_ = out.idr ? 0 : frame_number_ + 1;
    } else {
        out.idr = true;
        frame_number_ = 0;
    }
    out.frame_number = frame_number_;
    started_ = true;
    position_ = (position_ + 1) % std::max<std::uint32_t>(idr_period_, 1);
    return out;
}

H264PictureNumbering::Numbers H264PictureNumbering::next(bool idr, bool reference) {
    Numbers out;
    if (idr) {
        frame_num_ = 0;
        out.idr_pic_id = idr_pic_id_;
        idr_pic_id_ = static_cast<std::uint16_t>(idr_pic_id_ + 1);
    }
    out.frame_num = frame_num_;
    if (reference) frame_num_ = (frame_num_ + 1) % max_frame_num_;
    return out;
}

}  // namespace tavrinel::encoder::d3d12

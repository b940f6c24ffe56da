#pragma once
// The Direct3D 12 encoder's picture numbering for H.264 and HEVC: where IDR pictures fall, the
// frame number since the last one, and the position inside an intra refresh wave; and the numbers
// an H.264 slice header carries.

#include <cstdint>

namespace tavrinel::encoder::d3d12 {

struct GopStep {
    bool idr = false;
    std::uint32_t frame_number = 0;  // since the last IDR
    bool intra_refresh = false;
    std::uint32_t intra_refresh_index = 0;  // meaningful only with intra_refresh
    // H.264 counts two fields per frame; HEVC takes the frame number as it is.
    std::uint32_t h264_poc() const { return 2 * frame_number; }
};

class D3d12GopCounter {
public:
    // idr_period: frames between IDRs (below 2: every frame is one). intra_refresh_period: the
    // length of a refresh wave; 0 turns it off, and with it on only the first frame is an IDR.
    D3d12GopCounter(std::uint32_t idr_period, std::uint32_t intra_refresh_period)
        : idr_period_(idr_period), intra_refresh_period_(intra_refresh_period) {}

    GopStep step();

private:
    std::uint32_t idr_period_;
    std::uint32_t intra_refresh_period_;
    std::uint32_t position_ = 0;
    std::uint32_t frame_number_ = 0;
    std::uint32_t intra_refresh_position_ = 0;
    bool started_ = false;
};

// H.264 frame_num and idr_pic_id as the slice headers carry them: frame_num is 0 at an IDR and
// grows after each reference picture, modulo MaxFrameNum; idr_pic_id differs between consecutive
// IDRs and wraps within 0..65535.
class H264PictureNumbering {
public:
    explicit H264PictureNumbering(std::uint32_t max_frame_num) : max_frame_num_(max_frame_num) {}

    struct Numbers {
        std::uint32_t frame_num = 0;
        std::uint32_t idr_pic_id = 0;  // 0 for a non-IDR picture
    };
    // The numbers of the next picture in decoding order.
    Numbers next(bool idr, bool reference);

private:
    std::uint32_t max_frame_num_;
    std::uint32_t frame_num_ = 0;
    std::uint16_t idr_pic_id_ = 0;
};

}  // namespace tavrinel::encoder::d3d12

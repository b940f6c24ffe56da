#include "sw/h264/intra_picture_planes.hpp"

#include <cstring>

namespace tavrinel::sw::h264 {

void IntraPicturePlanes::next_row() {
    std::memcpy(luma.data(), luma.data() + 16 * luma_stride(), luma_stride());
    std::memcpy(cb.data(), cb.data() + 8 * chroma_stride(), chroma_stride());
    std::memcpy(cr.data(), cr.data() + 8 * chroma_stride(), chroma_stride());
}

}  // namespace tavrinel::sw::h264

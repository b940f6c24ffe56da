#include "decoder/vulkan/av1_std_picture_info.hpp"

#include <algorithm>
#include <bit>

namespace tavrinel::decoder::vulkan {

namespace {

using codec::av1::Av1FrameHeader;

StdVideoAV1Quantization quantization(const codec::av1::Av1Quantization& q) {
    StdVideoAV1Quantization out{};
    out.flags.using_qmatrix = q.using_qmatrix;
    out.flags.diff_uv_delta = q.DeltaQVDc != q.DeltaQUDc || q.DeltaQVAc != q.DeltaQUAc;
    out.base_q_idx = q.base_q_idx;
    out.DeltaQYDc = q.DeltaQYDc;
    out.DeltaQUDc = q.DeltaQUDc;
    out.DeltaQUAc = q.DeltaQUAc;
    out.DeltaQVDc = q.DeltaQVDc;
    out.DeltaQVAc = q.DeltaQVAc;
    out.qm_y = q.qm_y;
    out.qm_u = q.qm_u;
    out.qm_v = q.qm_v;
    return out;
}

StdVideoAV1Segmentation segmentation(const codec::av1::Av1Segmentation& s) {
    StdVideoAV1Segmentation out{};
    for (std::size_t i = 0; i < codec::av1::kMaxSegments; ++i) {
        std::uint32_t mask = 0;
        for (std::size_t j = 0; j < codec::av1::kSegLvlMax; ++j) {
            if (s.FeatureEnabled[i][j]) mask |= 1u << j;
            out.FeatureData[i][j] = s.FeatureData[i][j];
        }
        out.FeatureEnabled[i] = static_cast<std::uint8_t>(mask);
    }
    return out;
}

// update_ref_delta and update_mode_delta are bit masks of the syntax elements, one bit per delta.
StdVideoAV1LoopFilter loop_filter(const codec::av1::Av1LoopFilter& lf) {
    StdVideoAV1LoopFilter out{};
    out.flags.loop_filter_delta_enabled = lf.loop_filter_delta_enabled;
    out.flags.loop_filter_delta_update = lf.loop_filter_delta_update;
    std::copy(lf.loop_filter_level.begin(), lf.loop_filter_level.end(), out.loop_filter_level);
    out.loop_filter_sharpness = lf.loop_filter_sharpness;
    out.update_ref_delta = lf.update_ref_delta;
    std::copy(lf.loop_filter_ref_deltas.begin(), lf.loop_filter_ref_deltas.end(), out.loop_filter_ref_deltas);
    out.update_mode_delta = lf.update_mode_delta;
    std::copy(lf.loop_filter_mode_deltas.begin(), lf.loop_filter_mode_deltas.end(), out.loop_filter_mode_deltas);
    return out;
}

// The Std codes each unit size as log2(size) - 5: 32 samples as 0 up to 256 as 3.
StdVideoAV1LoopRestoration loop_restoration(const codec::av1::Av1LoopRestoration& lr) {
    StdVideoAV1LoopRestoration out{};
    for (std::size_t plane = 0; plane < codec::av1::kMaxPlanes; ++plane) {
        out.FrameRestorationType[plane] = static_cast<StdVideoAV1FrameRestorationType>(lr.FrameRestorationType[plane]);
        const std::uint16_t size = lr.LoopRestorationSize[plane];
        out.LoopRestorationSize[plane] = size == 0 ? 0 : static_cast<std::uint16_t>(std::bit_width(size) - 1 - 5);
    }
    return out;
}

// The Std takes each secondary strength as coded (f(2), 0 to 3): the reader keeps the derived
// value, in which a coded 3 stands for 4, and drivers read the field's two bits only.
std::uint8_t coded_secondary_strength(std::uint8_t derived) { return derived == 4 ? 3 : derived; }

StdVideoAV1CDEF cdef(const codec::av1::Av1Cdef& c) {
    StdVideoAV1CDEF out{};
    out.cdef_damping_minus_3 = c.cdef_damping_minus_3;
    out.cdef_bits = c.cdef_bits;
    std::copy(c.cdef_y_pri_strength.begin(), c.cdef_y_pri_strength.end(), out.cdef_y_pri_strength);
    std::transform(c.cdef_y_sec_strength.begin(), c.cdef_y_sec_strength.end(), out.cdef_y_sec_strength,
                   coded_secondary_strength);
    std::copy(c.cdef_uv_pri_strength.begin(), c.cdef_uv_pri_strength.end(), out.cdef_uv_pri_strength);
    std::transform(c.cdef_uv_sec_strength.begin(), c.cdef_uv_sec_strength.end(), out.cdef_uv_sec_strength,
                   coded_secondary_strength);
    return out;
}

std::uint16_t clamp16(std::uint32_t value) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, UINT16_MAX));
}

}  // namespace

// One tile covering the frame: the header reader refuses every other layout.
Av1StdPictureInfo fill_std_picture_info(const Av1FrameHeader& header) {
    Av1StdPictureInfo info;
    info.quantization = quantization(header.quantization);
    info.tile_info.flags.uniform_tile_spacing_flag = 1;
    info.tile_info.TileCols = 1;
    info.tile_info.TileRows = 1;
    info.MiColStarts = {0, clamp16(header.MiCols)};
    info.MiRowStarts = {0, clamp16(header.MiRows)};
    info.WidthInSbsMinus1 = {clamp16(header.sbCols - 1)};
    info.HeightInSbsMinus1 = {clamp16(header.sbRows - 1)};
    info.segmentation = segmentation(header.segmentation);
    info.loop_filter = loop_filter(header.loop_filter);
    info.loop_restoration = loop_restoration(header.loop_restoration);
    info.cdef = cdef(header.cdef);
    return info;
}

}  // namespace tavrinel::decoder::vulkan

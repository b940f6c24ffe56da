// The in-loop filter parameters of the frame header: delta q, loop filter, CDEF, loop restoration.

#include <algorithm>

#include "codec/av1/av1_bits.hpp"
#include "codec/av1/av1_frame_header.hpp"
#include "codec/av1/read_macros.hpp"

namespace tavrinel::codec::av1 {

namespace {

// lr_params shifts this right by 2, 1 or 0, which gives a luma unit size of 64, 128 or 256.
constexpr std::uint16_t kRestorationTileSizeMax = 256;
// lr_type as coded, in the order of FrameRestorationType.
constexpr Av1RestorationType kRemapLrType[4] = {Av1RestorationType::None, Av1RestorationType::Switchable,
                                                Av1RestorationType::Wiener, Av1RestorationType::Sgrproj};

// cdef_y_sec_strength and cdef_uv_sec_strength: a coded 3 stands for 4.
std::uint8_t secondary_strength(std::uint32_t coded) {
    return static_cast<std::uint8_t>(coded == 3 ? 4 : coded);
}

}  // namespace

// The leading flag tells whether a value follows, so an absent delta is 0 and read_su runs just
// for coded ones. The writer's delta_q is the counterpart.
Result<std::int8_t, Av1SyntaxError> read_delta_q(h264::BitReader& reader) {
    bool delta_coded = false;
    TAV_AV1_READ(delta_coded, reader.read_flag());
    if (!delta_coded) return std::int8_t{0};
    std::int8_t delta_q = 0;
    TAV_AV1_READ(delta_q, read_su(reader, kDeltaBits));
    return delta_q;
}

// Tells whether at least one segment ends up with a quantiser index above 0. The base alone does
// not decide it: base_q_idx 10 with an enabled feature 0 of -20 clamps from -10 to 0, while base 0
// with +5 gives 5 and returns true.
bool segment_has_nonzero_qindex(std::uint8_t base_q_idx, const Av1Segmentation& segmentation) {
    for (std::size_t segment = 0; segment < kMaxSegments; ++segment) {
        int qindex = base_q_idx;
        if (segmentation.segmentation_enabled && segmentation.FeatureEnabled[segment][0]) {
            qindex = std::clamp(qindex + segmentation.FeatureData[segment][0], 0, 255);
        }
        if (qindex > 0) return true;
    }
    return false;
}

Result<Av1LoopFilter, Av1SyntaxError> loop_filter_params(h264::BitReader& reader, bool coded_lossless,
                                                         bool allow_intrabc) {
    Av1LoopFilter lf;
    // In these two cases the stream holds no loop filter bits, so the defaults are returned before
    // the first read to stay aligned with the next syntax element.
    if (coded_lossless || allow_intrabc) return lf;
    TAV_AV1_READ(lf.loop_filter_level[0], reader.read_bits(6));
    TAV_AV1_READ(lf.loop_filter_level[1], reader.read_bits(6));
    // The two chroma levels are coded only when a luma level is nonzero; reading them regardless
    // would consume the sharpness bits.
    if (lf.loop_filter_level[0] != 0 || lf.loop_filter_level[1] != 0) {
        TAV_AV1_READ(lf.loop_filter_level[2], reader.read_bits(6));
        TAV_AV1_READ(lf.loop_filter_level[3], reader.read_bits(6));
    }
    TAV_AV1_READ(lf.loop_filter_sharpness, reader.read_bits(3));
    TAV_AV1_READ(lf.loop_filter_delta_enabled, reader.read_flag());
    if (!lf.loop_filter_delta_enabled) return lf;
    TAV_AV1_READ(lf.loop_filter_delta_update, reader.read_flag());
    if (!lf.loop_filter_delta_update) return lf;
    for (std::size_t i = 0; i < kTotalRefsPerFrame; ++i) {
        bool update = false;
        TAV_AV1_READ(update, reader.read_flag());
        if (!update) continue;
        // Bit i records that delta i was coded, so updates for references 0 and 3 give 0b1001, or
        // 9. The writer repeats the flags from this mask, since a delta's value cannot show
        // whether it was sent.
        lf.update_ref_delta = static_cast<std::uint8_t>(lf.update_ref_delta | (1u << i));
        TAV_AV1_READ(lf.loop_filter_ref_deltas[i], read_su(reader, kDeltaBits));
    }
    for (std::size_t i = 0; i < lf.loop_filter_mode_deltas.size(); ++i) {
        bool update = false;
        TAV_AV1_READ(update, reader.read_flag());
        if (!update) continue;
        lf.update_mode_delta = static_cast<std::uint8_t>(lf.update_mode_delta | (1u << i));
        TAV_AV1_READ(lf.loop_filter_mode_deltas[i], read_su(reader, kDeltaBits));
    }
    return lf;
}

Result<Av1Cdef, Av1SyntaxError> cdef_params(h264::BitReader& reader, bool coded_lossless,
                                            bool allow_intrabc, bool enable_cdef) {
    Av1Cdef cdef;
    if (coded_lossless || allow_intrabc || !enable_cdef) return cdef;
    TAV_AV1_READ(cdef.cdef_damping_minus_3, reader.read_bits(2));
    TAV_AV1_READ(cdef.cdef_bits, reader.read_bits(2));
    // cdef_bits is 0 to 3, so 1, 2, 4 or 8 strength sets follow, each with luma before chroma.
    for (std::size_t i = 0; i < (std::size_t{1} << cdef.cdef_bits); ++i) {
        std::uint32_t sec = 0;
        TAV_AV1_READ(cdef.cdef_y_pri_strength[i], reader.read_bits(4));
        TAV_AV1_READ(sec, reader.read_bits(2));
        cdef.cdef_y_sec_strength[i] = secondary_strength(sec);
        TAV_AV1_READ(cdef.cdef_uv_pri_strength[i], reader.read_bits(4));
        TAV_AV1_READ(sec, reader.read_bits(2));
        cdef.cdef_uv_sec_strength[i] = secondary_strength(sec);
    }
    return cdef;
}

Result<Av1LoopRestoration, Av1SyntaxError> lr_params(h264::BitReader& reader, bool coded_lossless,
                                                     bool allow_intrabc, bool enable_restoration,
                                                     bool use_128x128_superblock,
                                                     std::uint8_t subsampling_x,
                                                     std::uint8_t subsampling_y) {
    Av1LoopRestoration lr;
    if (coded_lossless || allow_intrabc || !enable_restoration) return lr;
    for (std::size_t plane = 0; plane < kMaxPlanes; ++plane) {
        std::uint32_t lr_type = 0;
        TAV_AV1_READ(lr_type, reader.read_bits(2));
        // Two bits cannot exceed 3, so the index stays inside the table.
        lr.FrameRestorationType[plane] = kRemapLrType[lr_type];
        if (lr_type == 0) continue;
        lr.UsesLr = true;
        if (plane > 0) lr.usesChromaLr = true;
    }
    if (!lr.UsesLr) return lr;
    std::uint32_t lr_unit_shift = 0;
    TAV_AV1_READ(lr_unit_shift, reader.read_bits(1));
    // With 128x128 superblocks the smallest unit is 128, so a coded 0 or 1 becomes shift 1 or 2.
    // Otherwise a 0 stays 0, and a 1 is followed by a second bit that picks 1 or 2.
    if (use_128x128_superblock) {
        ++lr_unit_shift;
    } else if (lr_unit_shift != 0) {
        std::uint32_t lr_unit_extra_shift = 0;
        TAV_AV1_READ(lr_unit_extra_shift, reader.read_bits(1));
        lr_unit_shift += lr_unit_extra_shift;
    }
    // The shift is at most 2, so the unsigned subtraction cannot wrap; shift 1 gives 256 >> 1 =
    // 128.
    const auto luma_size = static_cast<std::uint16_t>(kRestorationTileSizeMax >> (2 - lr_unit_shift));
    std::uint32_t lr_uv_shift = 0;
    // The bit exists only when chroma is subsampled both ways and restored. A 1 halves the chroma
    // units: luma 128 gives sizes 128, 64 and 64.
    if (subsampling_x != 0 && subsampling_y != 0 && lr.usesChromaLr) {
        TAV_AV1_READ(lr_uv_shift, reader.read_bits(1));
    }
    lr.LoopRestorationSize = {luma_size, static_cast<std::uint16_t>(luma_size >> lr_uv_shift),
                              static_cast<std::uint16_t>(luma_size >> lr_uv_shift)};
    return lr;
}

}  // namespace tavrinel::codec::av1

/*
 * Serialises a key frame header bit by bit into a byte vector. write_av1_frame_header fixes the
 * order of the syntax elements and passes one BitWriter through a helper per section, each
 * appending where the last stopped. Elements carry no markers, so every condition here has to
 * match the one the reader applies; one bit too many or too few shifts all that follows. Several
 * conditions come from the sequence header, which therefore has to be the one the decoder holds.
 */
#include "codec/av1/av1_frame_header_writer.hpp"

#include <algorithm>
#include <utility>

namespace tavrinel::codec::av1 {

namespace {

// Bits, most significant first.
class BitWriter {
public:
    // Writes the low `bits` bits: put(5, 3) emits 1, 0, 1. A width of 0 writes nothing, which the
    // order hint relies on.
    void put(std::uint32_t value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) flag(((value >> i) & 1u) != 0);
    }
    void flag(bool bit) {
        // A byte is added, already zero, only when a bit needs it, so unused low bits of the last
        // byte are the padding.
        if (used_ == 0) bytes_.push_back(0);
        if (bit) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> used_));
        used_ = (used_ + 1) % 8;
    }
    // su(bits): two's complement in `bits` bits.
    void su(std::int32_t value, unsigned bits) { put(static_cast<std::uint32_t>(value) & ((1u << bits) - 1), bits); }
    // Moves the buffer out without resetting used_, so this is the last call on a writer.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    unsigned used_ = 0;
};

void delta_q(BitWriter& w, std::int8_t value) {
    w.flag(value != 0);
    if (value != 0) w.su(value, kDeltaBits);
}

// A 3 codes a secondary strength of 4.
std::uint32_t coded_secondary(std::uint8_t strength) { return strength == 4 ? 3u : strength; }

// One uniform tile: every increment_tile_{cols,rows}_log2 that could follow is 0.
void one_tile(BitWriter& w, const Av1SequenceHeader& seq, std::uint32_t mi_cols, std::uint32_t mi_rows) {
    // Mode info units are 4 samples wide, so a superblock spans 32 or 16 of them. At 1920x1080
    // with 64x64 superblocks, 480 by 270 units round up to 30 by 17 superblocks.
    const unsigned sb_shift = seq.use_128x128_superblock ? 5 : 4;
    const std::uint32_t sb_cols = (mi_cols + (1u << sb_shift) - 1) >> sb_shift;
    const std::uint32_t sb_rows = (mi_rows + (1u << sb_shift) - 1) >> sb_shift;
    const std::uint32_t min_log2_tile_cols = tile_log2(kMaxTileWidth >> (sb_shift + 2), sb_cols);
    const std::uint32_t max_log2_tile_cols = tile_log2(1, std::min(sb_cols, kMaxTileCols));
    const std::uint32_t max_log2_tile_rows = tile_log2(1, std::min(sb_rows, kMaxTileRows));
    w.flag(true);  // uniform_tile_spacing_flag
    // An increment flag is coded only while the count can still grow; a 0 ends the counting.
    if (min_log2_tile_cols < max_log2_tile_cols) w.flag(false);
    if (0 < max_log2_tile_rows) w.flag(false);
}

void quantization(BitWriter& w, const Av1SequenceHeader& seq, const Av1Quantization& q) {
    w.put(q.base_q_idx, 8);
    delta_q(w, q.DeltaQYDc);
    // Without separate_uv_delta_q neither this flag nor the V deltas are written, and the decoder
    // uses the U values for V.
    const bool diff_uv_delta = q.DeltaQVDc != q.DeltaQUDc || q.DeltaQVAc != q.DeltaQUAc;
    if (seq.separate_uv_delta_q) w.flag(diff_uv_delta);
    delta_q(w, q.DeltaQUDc);
    delta_q(w, q.DeltaQUAc);
    if (seq.separate_uv_delta_q && diff_uv_delta) {
        delta_q(w, q.DeltaQVDc);
        delta_q(w, q.DeltaQVAc);
    }
    w.flag(q.using_qmatrix);
    if (!q.using_qmatrix) return;
    w.put(q.qm_y, 4);
    w.put(q.qm_u, 4);
    if (seq.separate_uv_delta_q) w.put(q.qm_v, 4);
}

void segmentation(BitWriter& w, const Av1Segmentation& s) {
    // A key frame has no primary reference frame, so the update flags are inferred and the feature
    // data follows directly.
    w.flag(s.segmentation_enabled);
    if (!s.segmentation_enabled) return;
    for (std::size_t i = 0; i < kMaxSegments; ++i) {
        for (std::size_t j = 0; j < kSegLvlMax; ++j) {
            w.flag(s.FeatureEnabled[i][j]);
            if (!s.FeatureEnabled[i][j]) continue;
            if (kFeatureSigned[j]) {
                // Signed features take one bit more than their magnitude, for the sign.
                w.su(s.FeatureData[i][j], 1 + kFeatureBits[j]);
            } else {
                w.put(static_cast<std::uint32_t>(s.FeatureData[i][j]), kFeatureBits[j]);
            }
        }
    }
}

void loop_filter(BitWriter& w, const Av1LoopFilter& lf) {
    w.put(lf.loop_filter_level[0], 6);
    w.put(lf.loop_filter_level[1], 6);
    if (lf.loop_filter_level[0] != 0 || lf.loop_filter_level[1] != 0) {
        w.put(lf.loop_filter_level[2], 6);
        w.put(lf.loop_filter_level[3], 6);
    }
    w.put(lf.loop_filter_sharpness, 3);
    w.flag(lf.loop_filter_delta_enabled);
    if (!lf.loop_filter_delta_enabled) return;
    w.flag(lf.loop_filter_delta_update);
    if (!lf.loop_filter_delta_update) return;
    for (std::size_t i = 0; i < kTotalRefsPerFrame; ++i) {
        // The mask from loop_filter_params decides, not the value, so a delta explicitly coded as
        // 0 is written again.
        const bool update = ((lf.update_ref_delta >> i) & 1u) != 0;
        w.flag(update);
        if (update) w.su(lf.loop_filter_ref_deltas[i], kDeltaBits);
    }
    for (std::size_t i = 0; i < lf.loop_filter_mode_deltas.size(); ++i) {
        const bool update = ((lf.update_mode_delta >> i) & 1u) != 0;
        w.flag(update);
        if (update) w.su(lf.loop_filter_mode_deltas[i], kDeltaBits);
    }
}

void cdef(BitWriter& w, const Av1Cdef& c) {
    w.put(c.cdef_damping_minus_3, 2);
    w.put(c.cdef_bits, 2);
    for (std::size_t i = 0; i < (std::size_t{1} << c.cdef_bits); ++i) {
        w.put(c.cdef_y_pri_strength[i], 4);
        w.put(coded_secondary(c.cdef_y_sec_strength[i]), 2);
        w.put(c.cdef_uv_pri_strength[i], 4);
        w.put(coded_secondary(c.cdef_uv_sec_strength[i]), 2);
    }
}

}  // namespace

std::vector<std::uint8_t> write_av1_frame_header(const Av1FrameHeader& h, const Av1SequenceHeader& seq) {
    BitWriter w;
    w.flag(false);  // show_existing_frame
    // For a shown key frame error_resilient_mode and refresh_frame_flags are inferred, so no bits
    // are written for them.
    w.put(0, 2);    // frame_type KEY_FRAME
    w.flag(true);   // show_frame
    if (seq.decoder_model_info_present_flag && !seq.equal_picture_interval) {
        w.put(0, seq.frame_presentation_time_length_minus_1 + 1u);  // temporal_point_info
    }
    w.flag(h.disable_cdf_update);
    // The frame chooses only if the sequence left it open; otherwise the sequence's value holds
    // and no bit is written.
    const bool screen_content = seq.seq_force_screen_content_tools == kSelectScreenContentTools
                                    ? h.allow_screen_content_tools
                                    : seq.seq_force_screen_content_tools != 0;
    if (seq.seq_force_screen_content_tools == kSelectScreenContentTools) w.flag(screen_content);
    if (screen_content && seq.seq_force_integer_mv == kSelectIntegerMv) w.flag(false);  // force_integer_mv
    w.flag(false);  // frame_size_override_flag
    // Keeps the low bits, so hint 130 with 7 bits is written as 2.
    w.put(h.order_hint & ((1u << seq.OrderHintBits) - 1), seq.OrderHintBits);
    if (seq.decoder_model_info_present_flag) w.flag(false);  // buffer_removal_time_present_flag
    // frame_size: the sequence's maximum; superres_params; render_size equal to the frame size.
    if (seq.enable_superres) w.flag(false);  // use_superres
    w.flag(false);                           // render_and_frame_size_different
    // Without superres the upscaled width equals the frame width, so screen content alone decides
    // whether this bit exists.
    const bool intrabc = screen_content && h.allow_intrabc;
    if (screen_content) w.flag(intrabc);
    if (!h.disable_cdf_update) w.flag(h.disable_frame_end_update_cdf);
    // Rounds up to 8 samples and counts 4-sample units: width 1920 gives 2 * (1927 >> 3) = 480.
    const std::uint32_t mi_cols = 2 * ((seq.max_frame_width_minus_1 + 1u + 7) >> 3);
    const std::uint32_t mi_rows = 2 * ((seq.max_frame_height_minus_1 + 1u + 7) >> 3);
    one_tile(w, seq, mi_cols, mi_rows);
    quantization(w, seq, h.quantization);
    segmentation(w, h.segmentation);
    const Av1Quantization& q = h.quantization;
    const bool delta_q_present = q.base_q_idx > 0 && h.delta_q_present;
    if (q.base_q_idx > 0) w.flag(delta_q_present);
    if (delta_q_present) {
        w.put(h.delta_q_res, 2);
        // Intra block copy switches the loop filter off, so its deltas are not coded either.
        if (!intrabc) w.flag(h.delta_lf_present);
        if (!intrabc && h.delta_lf_present) {
            w.put(h.delta_lf_res, 2);
            w.flag(h.delta_lf_multi);
        }
    }
    const bool lossless = coded_lossless(h);
    // The same cases in which the parameter readers return defaults without reading.
    if (!lossless && !intrabc) {
        loop_filter(w, h.loop_filter);
        if (seq.enable_cdef) cdef(w, h.cdef);
        // With no plane restored, no unit size bits follow.
        if (seq.enable_restoration) w.put(0, 2 * kMaxPlanes);  // lr_type RESTORE_NONE for each plane
    }
    // Lossless frames use only 4x4 transforms, so there is no mode to choose.
    if (!lossless) w.flag(h.TxMode == Av1TxMode::Select);  // tx_mode_select
    w.flag(h.reduced_tx_set);
    return w.take();
}

}  // namespace tavrinel::codec::av1

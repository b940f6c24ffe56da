/*
 * Parses a frame header field by field in bitstream order and refuses the kinds of frame it does
 * not handle. read_av1_frame_header checks the payload size, read_header fills one Av1FrameHeader
 * through a chain of section readers, and the reader's final position tells where tile data
 * starts. The sections share that reader, so a field must be consumed even when its value is
 * dropped. Later sections also use what earlier ones set: tile layout needs the frame size, the
 * delta fields need quantization and allow_intrabc, and the filter sections need CodedLossless.
 */
#include "codec/av1/av1_frame_header.hpp"

#include <algorithm>

#include "codec/av1/av1_bits.hpp"
#include "codec/av1/read_macros.hpp"

namespace tavrinel::codec::av1 {

namespace {

using h264::BitReader;

constexpr std::uint32_t kKeyFrame = 0;

Av1SyntaxError refuse(const char* text) { return Av1SyntaxError::unsupported(text); }

// show_existing_frame to order_hint, with the timing fields of a decoder model where they stand.
Status<Av1SyntaxError> read_frame_kind(BitReader& reader, const Av1SequenceHeader& seq, Av1FrameHeader& h) {
    bool show_existing_frame = false, show_frame = false;
    // skipped receives fields that are read only to move the reader past them.
    std::uint32_t frame_type = 0, skipped = 0;
    TAV_AV1_READ(show_existing_frame, reader.read_flag());
    if (show_existing_frame) return Err(refuse("show_existing_frame == 1 is not supported"));
    TAV_AV1_READ(frame_type, reader.read_bits(2));
    if (frame_type != kKeyFrame) return Err(refuse("frame_type != KEY_FRAME is not supported"));
    TAV_AV1_READ(show_frame, reader.read_flag());
    // For a shown key frame, error resilience and the absence of a primary reference frame are
    // implied, so neither has bits here. read_segmentation builds on the latter.
    if (!show_frame) return Err(refuse("show_frame == 0 is not supported"));
    if (seq.decoder_model_info_present_flag && !seq.equal_picture_interval) {
        // temporal_point_info
        TAV_AV1_READ(skipped, reader.read_bits(seq.frame_presentation_time_length_minus_1 + 1u));
    }
    TAV_AV1_READ(h.disable_cdf_update, reader.read_flag());
    // Only the select value puts a bit in the frame header; otherwise the sequence has fixed the
    // answer and reading a bit would shift all that follows.
    if (seq.seq_force_screen_content_tools == kSelectScreenContentTools) {
        TAV_AV1_READ(h.allow_screen_content_tools, reader.read_flag());
    } else {
        h.allow_screen_content_tools = seq.seq_force_screen_content_tools != 0;
    }
    if (h.allow_screen_content_tools && seq.seq_force_integer_mv == kSelectIntegerMv) {
        TAV_AV1_READ(skipped, reader.read_bits(1));  // force_integer_mv
    }
    TAV_AV1_READ(h.frame_size_override_flag, reader.read_flag());
    std::uint32_t order_hint = 0;
    TAV_AV1_READ(order_hint, reader.read_bits(seq.OrderHintBits));
    h.order_hint = static_cast<std::uint8_t>(order_hint);
    if (seq.decoder_model_info_present_flag) {
        // buffer_removal_time follows only for operating points with a decoder model, which the
        // sequence header refuses.
        TAV_AV1_READ(h.buffer_removal_time_present_flag, reader.read_flag());
    }
    return {};
}

// frame_size, superres_params and render_size.
Status<Av1SyntaxError> read_frame_size(BitReader& reader, const Av1SequenceHeader& seq, Av1FrameHeader& h) {
    // The override is accepted as long as the explicit size equals the sequence maximum, so the
    // dimensions set below hold on both paths.
    if (h.frame_size_override_flag) {
        std::uint32_t width_minus_1 = 0, height_minus_1 = 0;
        TAV_AV1_READ(width_minus_1, reader.read_bits(seq.frame_width_bits_minus_1 + 1u));
        TAV_AV1_READ(height_minus_1, reader.read_bits(seq.frame_height_bits_minus_1 + 1u));
        if (width_minus_1 != seq.max_frame_width_minus_1 || height_minus_1 != seq.max_frame_height_minus_1) {
            return Err(refuse("a frame size other than the sequence maximum is not supported"));
        }
    }
    h.FrameWidth = seq.max_frame_width_minus_1 + 1u;
    h.FrameHeight = seq.max_frame_height_minus_1 + 1u;
    if (seq.enable_superres) {
        bool use_superres = false;
        TAV_AV1_READ(use_superres, reader.read_flag());
        if (use_superres) return Err(refuse("use_superres == 1 is not supported"));
    }
    // Counts 4-sample units, rounded up to whole 8-sample blocks and therefore even: a height of
    // 1080 gives 2 * (1087 >> 3) = 270.
    h.MiCols = 2 * ((h.FrameWidth + 7) >> 3);
    h.MiRows = 2 * ((h.FrameHeight + 7) >> 3);
    TAV_AV1_READ(h.render_and_frame_size_different, reader.read_flag());
    // The render size is read past and not stored; only the flag stays in the header.
    if (h.render_and_frame_size_different) {
        std::uint32_t skipped = 0;
        TAV_AV1_READ(skipped, reader.read_bits(16));  // render_width_minus_1
        TAV_AV1_READ(skipped, reader.read_bits(16));  // render_height_minus_1
    }
    return {};
}

// increment_tile_{cols,rows}_log2 from `log2` up to `max_log2`.
Result<std::uint32_t, Av1SyntaxError> read_increments(BitReader& reader, std::uint32_t log2,
                                                      std::uint32_t max_log2) {
    // A unary count: each 1 adds one and a 0 ends it. At max_log2 the stream has no closing 0, so
    // the loop must stop without reading. From 0 with a limit of 5, bits 110 give 2.
    while (log2 < max_log2) {
        bool increment = false;
        TAV_AV1_READ(increment, reader.read_flag());
        if (!increment) break;
        ++log2;
    }
    return log2;
}

// width_in_sbs_minus_1 or height_in_sbs_minus_1 until `total` superblocks are covered; the number
// of tiles, or a refusal past 64 of them.
Result<std::uint32_t, Av1SyntaxError> read_tile_sizes(BitReader& reader, std::uint32_t total,
                                                      std::uint32_t max_size, std::uint32_t max_tiles,
                                                      std::uint32_t* widest) {
    std::uint32_t start = 0, tiles = 0;
    while (start < total) {
        if (tiles == max_tiles) return Err(refuse("more than 64 tile columns or rows"));
        std::uint32_t size_minus_1 = 0;
        // read_ns returns a value below its bound, so a size never exceeds max_size or what is
        // left, and start lands exactly on total. The bound is at least 1, as read_ns requires,
        // because start is below total and both callers pass a max_size of at least 1.
        TAV_AV1_READ(size_minus_1, read_ns(reader, std::min(total - start, max_size)));
        // Only the column pass asks for the widest tile, which then limits the tile height; the
        // row pass hands in null.
        if (widest != nullptr) *widest = std::max(*widest, size_minus_1 + 1);
        start += size_minus_1 + 1;
        ++tiles;
    }
    return tiles;
}

Status<Av1SyntaxError> read_tile_info(BitReader& reader, const Av1SequenceHeader& seq, Av1FrameHeader& h) {
    // A superblock is 16 or 32 units of 4 samples wide, hence the shift of 4 or 5. Adding 2 turns
    // it into a shift in samples, 6 or 7.
    const unsigned sb_shift = seq.use_128x128_superblock ? 5 : 4;
    const unsigned sb_size = sb_shift + 2;
    h.sbCols = (h.MiCols + (1u << sb_shift) - 1) >> sb_shift;
    h.sbRows = (h.MiRows + (1u << sb_shift) - 1) >> sb_shift;
    // For 1920x1080 with 64-sample superblocks the frame is 30 by 17 of them. The limits come to
    // 64 in width and 2304 in area, so both minimum logs are 0 and a single tile is possible;
    // max_log2_tile_cols is 5.
    const std::uint32_t max_tile_width_sb = kMaxTileWidth >> sb_size;
    std::uint32_t max_tile_area_sb = kMaxTileArea >> (2 * sb_size);
    const std::uint32_t min_log2_tile_cols = tile_log2(max_tile_width_sb, h.sbCols);
    const std::uint32_t max_log2_tile_cols = tile_log2(1, std::min(h.sbCols, kMaxTileCols));
    const std::uint32_t max_log2_tile_rows = tile_log2(1, std::min(h.sbRows, kMaxTileRows));
    const std::uint32_t min_log2_tiles =
        std::max(min_log2_tile_cols, tile_log2(max_tile_area_sb, h.sbRows * h.sbCols));
    bool uniform = false;
    TAV_AV1_READ(uniform, reader.read_flag());
    std::uint32_t cols_log2 = 0, rows_log2 = 0;
    if (uniform) {
        TAV_AV1_READ(cols_log2, read_increments(reader, min_log2_tile_cols, max_log2_tile_cols));
        // Splits already made in columns count towards the minimum number of tiles, and rows
        // supply only the rest. The comparison keeps the unsigned subtraction from wrapping.
        const std::uint32_t min_log2_tile_rows = min_log2_tiles > cols_log2 ? min_log2_tiles - cols_log2 : 0;
        TAV_AV1_READ(rows_log2, read_increments(reader, min_log2_tile_rows, max_log2_tile_rows));
    } else {
        std::uint32_t widest = 0, cols = 0, rows = 0;
        TAV_AV1_READ(cols, read_tile_sizes(reader, h.sbCols, max_tile_width_sb, kMaxTileCols, &widest));
        cols_log2 = tile_log2(1, cols);
        // With explicit sizes the area limit is derived anew from the frame's own area. It bounds
        // the row heights and so the number of bits read_ns takes for each, which is why it must
        // be exact even though only one tile is accepted.
        max_tile_area_sb = min_log2_tiles > 0 ? (h.sbRows * h.sbCols) >> (min_log2_tiles + 1)
                                              : h.sbRows * h.sbCols;
        // widest is at least 1 here, since at least one column was read and each size is stored
        // minus one. The floor of 1 keeps the bound passed to read_ns from becoming 0.
        const std::uint32_t max_tile_height_sb = std::max(max_tile_area_sb / widest, 1u);
        TAV_AV1_READ(rows, read_tile_sizes(reader, h.sbRows, max_tile_height_sb, kMaxTileRows, nullptr));
        rows_log2 = tile_log2(1, rows);
    }
    // The tile count is known only after the layout is parsed. With one tile, no
    // context_update_tile_id or tile size length follows, so the reader already stands at the
    // quantization fields. Frames wider than 4096 samples need at least two columns and end here.
    if (cols_log2 != 0 || rows_log2 != 0) return Err(refuse("more than one tile is not supported"));
    return {};
}

Result<Av1Quantization, Av1SyntaxError> read_quantization(BitReader& reader, const Av1SequenceHeader& seq) {
    Av1Quantization q;
    TAV_AV1_READ(q.base_q_idx, reader.read_bits(8));
    TAV_AV1_READ(q.DeltaQYDc, read_delta_q(reader));
    bool diff_uv_delta = false;
    // Without separate_uv_delta_q the bit is absent and the flag stays false, so the V deltas are
    // copied from U below.
    if (seq.separate_uv_delta_q) TAV_AV1_READ(diff_uv_delta, reader.read_flag());
    TAV_AV1_READ(q.DeltaQUDc, read_delta_q(reader));
    TAV_AV1_READ(q.DeltaQUAc, read_delta_q(reader));
    if (diff_uv_delta) {
        TAV_AV1_READ(q.DeltaQVDc, read_delta_q(reader));
        TAV_AV1_READ(q.DeltaQVAc, read_delta_q(reader));
    } else {
        q.DeltaQVDc = q.DeltaQUDc;
        q.DeltaQVAc = q.DeltaQUAc;
    }
    TAV_AV1_READ(q.using_qmatrix, reader.read_flag());
    if (q.using_qmatrix) {
        TAV_AV1_READ(q.qm_y, reader.read_bits(4));
        TAV_AV1_READ(q.qm_u, reader.read_bits(4));
        // This hangs on the sequence flag, not on diff_uv_delta: V may share U's deltas and still
        // carry a matrix level of its own.
        if (seq.separate_uv_delta_q) {
            TAV_AV1_READ(q.qm_v, reader.read_bits(4));
        } else {
            q.qm_v = q.qm_u;
        }
    }
    return q;
}

// With no primary reference frame every segment's data is coded afresh.
Result<Av1Segmentation, Av1SyntaxError> read_segmentation(BitReader& reader) {
    Av1Segmentation s;
    TAV_AV1_READ(s.segmentation_enabled, reader.read_flag());
    if (!s.segmentation_enabled) return s;
    // Neither update flag is coded in this case; both are implied, and the temporal update flag
    // keeps its default of false.
    s.segmentation_update_map = true;
    s.segmentation_update_data = true;
    for (std::size_t i = 0; i < kMaxSegments; ++i) {
        for (std::size_t j = 0; j < kSegLvlMax; ++j) {
            TAV_AV1_READ(s.FeatureEnabled[i][j], reader.read_flag());
            if (!s.FeatureEnabled[i][j]) continue;
            int value = 0;
            if (kFeatureSigned[j]) {
                // The extra bit is the sign. With 8 feature bits the 9-bit value can reach -256,
                // which the clamp brings to -255.
                TAV_AV1_READ(value, read_su(reader, 1 + kFeatureBits[j]));
                value = std::clamp(value, -kFeatureMax[j], kFeatureMax[j]);
            } else {
                // The last two features are 0 bits wide, so their data is 0 and the enabled flag
                // is all they convey.
                TAV_AV1_READ(value, reader.read_bits(kFeatureBits[j]));
                value = std::clamp(value, 0, kFeatureMax[j]);
            }
            s.FeatureData[i][j] = static_cast<std::int16_t>(value);
        }
    }
    return s;
}

// delta_q_params and delta_lf_params.
Status<Av1SyntaxError> read_deltas(BitReader& reader, Av1FrameHeader& h) {
    // The early returns rely on the false and zero defaults of the header. With base_q_idx 0 no
    // flag is coded, delta_q_present stays false, and the loop filter deltas, which depend on it,
    // are absent too.
    if (h.quantization.base_q_idx > 0) TAV_AV1_READ(h.delta_q_present, reader.read_flag());
    if (!h.delta_q_present) return {};
    TAV_AV1_READ(h.delta_q_res, reader.read_bits(2));
    // Intra block copy turns the loop filters off, so no loop filter delta flag is coded with it.
    if (!h.allow_intrabc) TAV_AV1_READ(h.delta_lf_present, reader.read_flag());
    if (!h.delta_lf_present) return {};
    TAV_AV1_READ(h.delta_lf_res, reader.read_bits(2));
    TAV_AV1_READ(h.delta_lf_multi, reader.read_flag());
    return {};
}

Status<Av1SyntaxError> read_header(BitReader& reader, const Av1SequenceHeader& seq, Av1FrameHeader& h) {
    h.use_128x128_superblock = seq.use_128x128_superblock;
    TAV_AV1_CHECK(read_frame_kind(reader, seq, h));
    TAV_AV1_CHECK(read_frame_size(reader, seq, h));
    // AV1 codes this bit only when the frame is not scaled by superres; read_frame_size has
    // refused that case, so the screen content flag alone decides.
    if (h.allow_screen_content_tools) TAV_AV1_READ(h.allow_intrabc, reader.read_flag());
    if (h.disable_cdf_update) {
        h.disable_frame_end_update_cdf = true;
    } else {
        TAV_AV1_READ(h.disable_frame_end_update_cdf, reader.read_flag());
    }
    TAV_AV1_CHECK(read_tile_info(reader, seq, h));
    TAV_AV1_READ(h.quantization, read_quantization(reader, seq));
    TAV_AV1_READ(h.segmentation, read_segmentation(reader));
    TAV_AV1_CHECK(read_deltas(reader, h));
    // Must come after quantization and segmentation, which it is computed from, and before the
    // filter readers, which use it to tell whether their syntax is present.
    h.CodedLossless = coded_lossless(h);
    TAV_AV1_READ(h.loop_filter, loop_filter_params(reader, h.CodedLossless, h.allow_intrabc));
    TAV_AV1_READ(h.cdef, cdef_params(reader, h.CodedLossless, h.allow_intrabc, seq.enable_cdef));
    TAV_AV1_READ(h.loop_restoration,
                 lr_params(reader, h.CodedLossless, h.allow_intrabc, seq.enable_restoration,
                           seq.use_128x128_superblock, seq.subsampling_x, seq.subsampling_y));
    if (h.CodedLossless) {
        h.TxMode = Av1TxMode::Only4x4;
    } else {
        bool tx_mode_select = false;
        TAV_AV1_READ(tx_mode_select, reader.read_flag());
        h.TxMode = tx_mode_select ? Av1TxMode::Select : Av1TxMode::Largest;
    }
    TAV_AV1_READ(h.reduced_tx_set, reader.read_flag());
    return {};
}

}  // namespace

bool coded_lossless(const Av1FrameHeader& h) {
    const Av1Quantization& q = h.quantization;
    return !segment_has_nonzero_qindex(q.base_q_idx, h.segmentation) && q.DeltaQYDc == 0 &&
           q.DeltaQUDc == 0 && q.DeltaQUAc == 0 && q.DeltaQVDc == 0 && q.DeltaQVAc == 0;
}

Result<Av1FrameHeaderRead, Av1SyntaxError> read_av1_frame_header(std::span<const std::uint8_t> payload,
                                                                 const Av1SequenceHeader& seq) {
    if (payload.empty()) return Err(refuse("an empty frame OBU"));
    if (payload.size() > UINT32_MAX) return Err(refuse("a frame OBU of 4 GiB or more"));
    BitReader reader(payload);
    Av1FrameHeaderRead read;
    TAV_AV1_CHECK(read_header(reader, seq, read.header));
    // Tile data starts on a byte boundary, so a partly used byte counts as header: 83 bits give 90
    // / 8 = 11 bytes.
    const std::uint64_t header_bytes = (reader.position() + 7) / 8;
    // Equality is refused as well, because tile data needs at least one byte. This also keeps
    // header_bytes below a size already limited to 32 bits, so the cast loses nothing.
    if (header_bytes >= payload.size()) return Err(refuse("a frame OBU without tile data"));
    read.header_bytes = static_cast<std::uint32_t>(header_bytes);
    return read;
}

}  // namespace tavrinel::codec::av1

/*
 * Turns the raw bytes a driver reports after an encode into checked values, and wraps an AV1 frame
 * for output. The range functions answer where the frame lies in the bitstream buffer, or nothing
 * if the report is short, flags an error or points outside the buffer. For AV1 the reported
 * quantiser, loop filter and CDEF values are laid over the header that was asked for, and that
 * header's bytes and the tiles then become one OBU. Nothing is trimmed to fit: a single bad value
 * rejects the whole report.
 */
#include "encoder/d3d12/encode_metadata.hpp"

#include <cstring>

#include "codec/av1/obu.hpp"
#include "platform/decl/d3d12_video_av1.hpp"

namespace tavrinel::encoder::d3d12 {

namespace {

// A little-endian 64-bit word of the metadata; none past its end.
std::optional<std::uint64_t> word_at(std::span<const std::uint8_t> metadata, std::size_t offset) {
    // The word needs all eight bytes: one at offset 56 takes at least 64 bytes of metadata.
    if (metadata.size() < offset + 8) return std::nullopt;
    std::uint64_t value = 0;
    // Built byte by byte, so neither alignment nor the host's byte order matters. Bytes 10 27
    // followed by six zeros (hex) give 0x2710, which is 10000.
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{metadata[offset + i]} << (8 * i);
    return value;
}

// Whether [start + begin, start + end) lies inside a buffer of `size` bytes, without overflow.
bool inside(std::uint64_t start, std::uint64_t begin, std::uint64_t end, std::uint64_t size) {
    // start <= size is tested first so that size - start cannot wrap, and start + end is never
    // formed, since a huge reported end could overflow it.
    return start <= size && begin <= end && end <= size - start;
}

// The type sits three bits up, 6 << 3 = 0x30, and the size flag adds 0x02. The extension bit is
// clear, so the size follows this byte directly.
constexpr std::uint8_t kObuFrameHeader = 0x32;  // type 6 (OBU_FRAME), obu_has_size_field

}  // namespace

std::optional<BitstreamRange> h26x_bitstream(std::span<const std::uint8_t> metadata, std::uint64_t start_offset,
                                             std::uint64_t buffer_size) {
    const auto flags = word_at(metadata, kMetadataErrorFlags);
    const auto written = word_at(metadata, kMetadataWrittenBytes);
    // Metadata too short for a word counts as a failure, and that test must come before the words
    // are dereferenced.
    if (!flags || !written || *flags != 0 || *written == 0) return std::nullopt;
    // With a buffer of 4096 bytes and a start offset of 256, 3840 written bytes are accepted and
    // 3841 are not.
    if (!inside(start_offset, 0, *written, buffer_size)) return std::nullopt;
    return BitstreamRange{start_offset, *written};
}

std::optional<BitstreamRange> av1_tile_bytes(std::span<const std::uint8_t> metadata, std::uint64_t start_offset,
                                             std::uint64_t buffer_size) {
    const auto flags = word_at(metadata, kMetadataErrorFlags);
    const auto count = word_at(metadata, kMetadataSubregionCount);
    // The reported size includes the padding in front of the tiles, so it serves as the
    // subregion's end, relative to start_offset.
    const auto end = word_at(metadata, kMetadataFirstSubregionSize);
    const auto begin = word_at(metadata, kMetadataFirstSubregionStart);
    // Requiring end > begin also keeps the subtraction below from wrapping. Only the first
    // subregion record is read, hence exactly one.
    if (!flags || !count || !end || !begin || *flags != 0 || *count != 1 || *end <= *begin) return std::nullopt;
    if (!inside(start_offset, *begin, *end, buffer_size)) return std::nullopt;
    // With start offset 256, begin 16 and end 1016 the tiles are the 1000 bytes from 272 on.
    return BitstreamRange{start_offset + *begin, *end - *begin};
}

std::optional<codec::av1::Av1FrameHeader> av1_post_encode_header(std::span<const std::uint8_t> metadata,
                                                                 const codec::av1::Av1FrameHeader& asked) {
    namespace av1 = platform::d3d12_av1;
    // This one check covers both copies below.
    if (metadata.size() < kResolvedAv1MetadataBytes) return std::nullopt;
    av1::TilesLayout tiles;
    av1::PostEncodeValues post;
    // Copied rather than cast, because the byte span promises no alignment for these structures.
    std::memcpy(&tiles, metadata.data() + kMetadataAv1Tiles, sizeof(tiles));
    std::memcpy(&post, metadata.data() + kMetadataAv1PostEncode, sizeof(post));
    if (tiles.RowCount != 1 || tiles.ColCount != 1 || post.SegmentationConfig.NumSegments != 0) return std::nullopt;
    const auto in = [](std::uint64_t v, std::uint64_t max) { return v <= max; };
    const auto delta = [](std::int64_t v) { return v >= -63 && v <= 63; };
    const auto& q = post.Quantization;
    const auto& lf = post.LoopFilter;
    const auto& c = post.CDEF;
    // The ranges are tested before anything is narrowed: a BaseQIndex of 256 would turn into a
    // valid-looking 0 once cast to a byte.
    bool ok = in(q.BaseQIndex, 255) && delta(q.YDCDeltaQ) && delta(q.UDCDeltaQ) && delta(q.UACDeltaQ) &&
              delta(q.VDCDeltaQ) && delta(q.VACDeltaQ) && in(q.UsingQMatrix, 1) && in(q.QMY, 15) && in(q.QMU, 15) &&
              in(q.QMV, 15) && in(post.QuantizationDelta.DeltaQPresent, 1) && in(post.QuantizationDelta.DeltaQRes, 3) &&
              in(lf.LoopFilterLevel[0], 63) && in(lf.LoopFilterLevel[1], 63) && in(lf.LoopFilterLevelU, 63) &&
              in(lf.LoopFilterLevelV, 63) && in(lf.LoopFilterSharpnessLevel, 7) && in(lf.LoopFilterDeltaEnabled, 1) &&
              in(lf.UpdateRefDelta, 0xFF) && in(lf.UpdateModeDelta, 0x3) && in(post.LoopFilterDelta.DeltaLFPresent, 1) &&
              in(post.LoopFilterDelta.DeltaLFMulti, 1) && in(post.LoopFilterDelta.DeltaLFRes, 3) && in(c.CdefBits, 3) &&
              in(c.CdefDampingMinus3, 3);
    // All eight entries must be in range, even those that cdef_bits leaves unused, because all
    // eight are copied below.
    for (std::size_t i = 0; i < 8; ++i) {
        ok = ok && delta(lf.RefDeltas[i]) && in(c.CdefYPriStrength[i], 15) && in(c.CdefUVPriStrength[i], 15) &&
             in(c.CdefYSecStrength[i], 3) && in(c.CdefUVSecStrength[i], 3);
    }
    ok = ok && delta(lf.ModeDeltas[0]) && delta(lf.ModeDeltas[1]);
    if (!ok) return std::nullopt;

    // Whatever is not overwritten below, the transform mode among it, stays as asked.
    codec::av1::Av1FrameHeader h = asked;
    h.quantization = {static_cast<std::uint8_t>(q.BaseQIndex),
                      static_cast<std::int8_t>(q.YDCDeltaQ),
                      static_cast<std::int8_t>(q.UDCDeltaQ),
                      static_cast<std::int8_t>(q.UACDeltaQ),
                      static_cast<std::int8_t>(q.VDCDeltaQ),
                      static_cast<std::int8_t>(q.VACDeltaQ),
                      q.UsingQMatrix != 0,
                      static_cast<std::uint8_t>(q.QMY),
                      static_cast<std::uint8_t>(q.QMU),
                      static_cast<std::uint8_t>(q.QMV)};
    // The driver reported no segments, so any segmentation in the asked header must not reach the
    // stream.
    h.segmentation = {};
    h.delta_q_present = post.QuantizationDelta.DeltaQPresent != 0;
    h.delta_q_res = static_cast<std::uint8_t>(post.QuantizationDelta.DeltaQRes);
    h.delta_lf_present = post.LoopFilterDelta.DeltaLFPresent != 0;
    h.delta_lf_multi = post.LoopFilterDelta.DeltaLFMulti != 0;
    h.delta_lf_res = static_cast<std::uint8_t>(post.LoopFilterDelta.DeltaLFRes);
    auto& l = h.loop_filter;
    // One list in the header: the two luma levels first, then U, then V.
    l.loop_filter_level = {static_cast<std::uint8_t>(lf.LoopFilterLevel[0]), static_cast<std::uint8_t>(lf.LoopFilterLevel[1]),
                           static_cast<std::uint8_t>(lf.LoopFilterLevelU), static_cast<std::uint8_t>(lf.LoopFilterLevelV)};
    l.loop_filter_sharpness = static_cast<std::uint8_t>(lf.LoopFilterSharpnessLevel);
    l.loop_filter_delta_enabled = lf.LoopFilterDeltaEnabled != 0;
    // Bit masks with one bit per delta, which is why the limits above are 0xFF for eight reference
    // deltas and 0x3 for two mode deltas.
    l.update_ref_delta = static_cast<std::uint8_t>(lf.UpdateRefDelta);
    l.update_mode_delta = static_cast<std::uint8_t>(lf.UpdateModeDelta);
    // loop_filter_delta_update is (UpdateRefDelta || UpdateModeDelta).
    l.loop_filter_delta_update = l.update_ref_delta != 0 || l.update_mode_delta != 0;
    for (std::size_t i = 0; i < 8; ++i) l.loop_filter_ref_deltas[i] = static_cast<std::int8_t>(lf.RefDeltas[i]);
    for (std::size_t i = 0; i < 2; ++i) l.loop_filter_mode_deltas[i] = static_cast<std::int8_t>(lf.ModeDeltas[i]);
    h.cdef.cdef_bits = static_cast<std::uint8_t>(c.CdefBits);
    h.cdef.cdef_damping_minus_3 = static_cast<std::uint8_t>(c.CdefDampingMinus3);
    // The secondary strengths come as coded (a 3 stands for 4), the header keeps the strength.
    const auto secondary = [](std::uint64_t coded) { return static_cast<std::uint8_t>(coded == 3 ? 4 : coded); };
    // Primary strengths are copied as they are; only the secondary ones need the 3 to 4 mapping,
    // while 0, 1 and 2 pass unchanged.
    for (std::size_t i = 0; i < 8; ++i) {
        h.cdef.cdef_y_pri_strength[i] = static_cast<std::uint8_t>(c.CdefYPriStrength[i]);
        h.cdef.cdef_y_sec_strength[i] = secondary(c.CdefYSecStrength[i]);
        h.cdef.cdef_uv_pri_strength[i] = static_cast<std::uint8_t>(c.CdefUVPriStrength[i]);
        h.cdef.cdef_uv_sec_strength[i] = secondary(c.CdefUVSecStrength[i]);
    }
    // The transform mode is the one asked for, and the header can carry it only when the settled
    // quantiser agrees: ONLY_4X4 is the mode of a coded-lossless frame, and of no other.
    if (codec::av1::coded_lossless(h) != (asked.TxMode == codec::av1::Av1TxMode::Only4x4)) return std::nullopt;
    return h;
}

// The tiles follow the frame header with nothing in between, so the header bytes must already be
// padded to a whole byte.
std::vector<std::uint8_t> av1_frame_obu(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> frame_header,
                                        std::span<const std::uint8_t> tiles) {
    std::vector<std::uint8_t> out(prefix.begin(), prefix.end());
    out.push_back(kObuFrameHeader);
    // The size counts the frame header and tiles, but not the prefix, the OBU header byte or the
    // size field itself. A 20-byte header with 300 bytes of tiles gives 320, written as C0 02 in
    // hex.
    codec::av1::write_leb128(out, std::uint64_t{frame_header.size()} + tiles.size());
    out.insert(out.end(), frame_header.begin(), frame_header.end());
    out.insert(out.end(), tiles.begin(), tiles.end());
    return out;
}

}  // namespace tavrinel::encoder::d3d12

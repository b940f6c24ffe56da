// The Std records of a frame, filled from the frame header: the values as the Vulkan AV1 Std
// codes them (unit sizes as log2 - 5, update flags as bit masks, feature masks per segment).

#include <gtest/gtest.h>

#include <optional>

#include "codec/av1/av1_frame_header.hpp"
#include "codec/av1/av1_sequence_header.hpp"
#include "codec/av1/obu.hpp"
#include "decoder/vulkan/av1_std_picture_info.hpp"
#include "decoder/vulkan/decode_recording.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

using namespace codec::av1;

// The header of the first frame of a committed fixture.
Av1FrameHeader first_frame(const std::string& name) {
    const auto stream = tavrinel::testing::read_fixture("av1/" + name + ".obu");
    const auto obus = parse_obu_header(stream);
    EXPECT_TRUE(obus.ok());
    // Empty until a sequence header has been read. A frame header cannot be parsed without one, so
    // a frame that comes earlier is passed over.
    std::optional<Av1SequenceHeader> seq;
    for (const Obu& obu : *obus) {
        // A later sequence header replaces an earlier one, so the frame is read with the latest
        // one before it.
        if (obu.kind == ObuKind::SequenceHeader) seq = *Av1SequenceHeader::parse(obu.payload);
        if (obu.kind == ObuKind::Frame && seq) {
            const auto read = read_av1_frame_header(obu.payload, *seq);
            EXPECT_TRUE(read.ok());
            return read->header;
        }
    }
    // ADD_FAILURE records the failure and carries on, which a function returning a value needs,
    // since the ASSERT macros work only in void functions. The caller then goes on with a default
    // header.
    ADD_FAILURE() << "no frame in " << name;
    return {};
}

TEST(Av1StdPictureInfo, LoopRestorationSizesAreLog2Minus5) {
    // rav1e restores every plane of its 64x64 picture in 64-sample luma and 32-sample chroma units.
    const Av1FrameHeader header = first_frame("rav1e_key_64x64");
    // Fatal on mismatch, because the coded sizes expected below follow from these: 64 is 2^6 and
    // gives 6 - 5 = 1, 32 is 2^5 and gives 0.
    ASSERT_EQ(header.loop_restoration.LoopRestorationSize, (std::array<std::uint16_t, 3>{64, 32, 32}));
    const Av1StdPictureInfo info = fill_std_picture_info(header);
    for (std::size_t plane = 0; plane < 3; ++plane) {
        // The types are compared by number, so both enumerations must number the restoration types
        // alike.
        EXPECT_EQ(info.loop_restoration.FrameRestorationType[plane],
                  static_cast<StdVideoAV1FrameRestorationType>(header.loop_restoration.FrameRestorationType[plane]));
    }
    EXPECT_EQ(info.loop_restoration.FrameRestorationType[0], STD_VIDEO_AV1_FRAME_RESTORATION_TYPE_SWITCHABLE);
    EXPECT_EQ(info.loop_restoration.LoopRestorationSize[0], 1);
    EXPECT_EQ(info.loop_restoration.LoopRestorationSize[1], 0);
    EXPECT_EQ(info.loop_restoration.LoopRestorationSize[2], 0);

    Av1FrameHeader larger = header;
    // 256 is 2^8 and gives 3, 128 is 2^7 and gives 2. Zero has no logarithm and must come out as
    // 0, not as a negative or wrapped value.
    larger.loop_restoration.LoopRestorationSize = {256, 128, 0};
    const Av1StdPictureInfo larger_info = fill_std_picture_info(larger);
    const auto& sizes = larger_info.loop_restoration.LoopRestorationSize;
    EXPECT_EQ(sizes[0], 3);
    EXPECT_EQ(sizes[1], 2);
    EXPECT_EQ(sizes[2], 0);
}

TEST(Av1StdPictureInfo, CopiesTheHeaderNameForName) {
    // A real header is the base, and chosen fields are overwritten with values that are easy to
    // tell apart, negative ones included. Fields left alone check that the stream's own values
    // come through.
    Av1FrameHeader h = first_frame("libaom_tools_64x64");
    h.loop_filter.loop_filter_delta_enabled = true;
    h.loop_filter.loop_filter_delta_update = true;
    // Bit i stands for reference i, so this marks references 1 and 7.
    h.loop_filter.update_ref_delta = 0b10000010;
    h.loop_filter.update_mode_delta = 0b01;
    h.loop_filter.loop_filter_ref_deltas[1] = -64;
    h.loop_filter.loop_filter_mode_deltas[0] = 5;
    h.segmentation.FeatureEnabled[2][1] = true;
    h.segmentation.FeatureEnabled[2][7] = true;
    h.segmentation.FeatureData[2][1] = -63;
    h.cdef.cdef_bits = 1;
    h.cdef.cdef_y_sec_strength[1] = 4;  // coded 3
    h.cdef.cdef_uv_sec_strength[0] = 4;
    h.cdef.cdef_uv_sec_strength[1] = 2;
    const Av1StdPictureInfo info = fill_std_picture_info(h);

    const Av1Quantization& q = h.quantization;
    EXPECT_EQ(info.quantization.base_q_idx, q.base_q_idx);
    EXPECT_EQ(info.quantization.DeltaQUDc, q.DeltaQUDc);
    EXPECT_EQ(info.quantization.qm_y, q.qm_y);
    EXPECT_EQ(info.quantization.flags.using_qmatrix, q.using_qmatrix ? 1u : 0u);
    EXPECT_EQ(info.quantization.flags.diff_uv_delta, 0u);  // V follows U in this stream
    // The flag is derived, not copied: it is set when the V deltas differ from the U deltas. Here
    // V's AC delta becomes one more than U's. q refers to the quantization inside h, so it sees
    // this change, while info was filled earlier and keeps the old values.
    h.quantization.DeltaQVAc = static_cast<std::int8_t>(q.DeltaQUAc + 1);
    EXPECT_EQ(fill_std_picture_info(h).quantization.flags.diff_uv_delta, 1u);

    EXPECT_EQ(info.segmentation.FeatureEnabled[0], 0x01);  // ALT_Q on every segment of this stream
    // Bit j stands for feature j: bit 0 comes from the stream, bits 1 and 7 were set above, so 1 +
    // 2 + 128 = 0x83.
    EXPECT_EQ(info.segmentation.FeatureEnabled[2], 0x83);
    EXPECT_EQ(info.segmentation.FeatureData[2][1], -63);
    EXPECT_EQ(info.segmentation.FeatureData[0][0], h.segmentation.FeatureData[0][0]);

    EXPECT_EQ(info.loop_filter.flags.loop_filter_delta_enabled, 1u);
    EXPECT_EQ(info.loop_filter.flags.loop_filter_delta_update, 1u);
    EXPECT_EQ(info.loop_filter.update_ref_delta, 0b10000010);
    EXPECT_EQ(info.loop_filter.update_mode_delta, 0b01);
    EXPECT_EQ(info.loop_filter.loop_filter_ref_deltas[1], -64);
    // Not set by this test: -1 is the stream's own value, so the copy must reach the last of the
    // eight entries.
    EXPECT_EQ(info.loop_filter.loop_filter_ref_deltas[7], -1);
    EXPECT_EQ(info.loop_filter.loop_filter_mode_deltas[0], 5);
    EXPECT_EQ(info.loop_filter.loop_filter_level[2], h.loop_filter.loop_filter_level[2]);

    EXPECT_EQ(info.cdef.cdef_bits, 1);
    // The secondary strengths as coded, two bits each: drivers read no more of them.
    EXPECT_EQ(info.cdef.cdef_y_sec_strength[1], 3);
    EXPECT_EQ(info.cdef.cdef_uv_sec_strength[0], 3);
    EXPECT_EQ(info.cdef.cdef_uv_sec_strength[1], 2);
    EXPECT_EQ(info.cdef.cdef_damping_minus_3, h.cdef.cdef_damping_minus_3);

    // Global motion is expected as plain zeros, not as the identity warp, whose diagonal would be
    // 1 << 16.
    for (const auto& params : info.global_motion.gm_params) {
        for (const std::int32_t p : params) EXPECT_EQ(p, 0);
    }
}

TEST(Av1StdPictureInfo, OneTileCoveringTheFrame) {
    Av1FrameHeader h = first_frame("libaom_key_64x64");
    // Columns are counted in units of 4 luma samples, so 64 / 4 = 16.
    ASSERT_EQ(h.MiCols, 16u);
    ASSERT_EQ(h.sbCols, 1u);
    Av1StdPictureInfo info = fill_std_picture_info(h);
    EXPECT_EQ(info.tile_info.flags.uniform_tile_spacing_flag, 1u);
    EXPECT_EQ(info.tile_info.TileCols, 1);
    EXPECT_EQ(info.tile_info.TileRows, 1);
    // The starts hold one entry more than there are tiles: the first tile begins at 0 and the last
    // entry, 16, is the end of the frame.
    EXPECT_EQ(info.MiColStarts, (std::array<std::uint16_t, 2>{0, 16}));
    EXPECT_EQ(info.MiRowStarts, (std::array<std::uint16_t, 2>{0, 16}));
    EXPECT_EQ(info.WidthInSbsMinus1[0], 0);
    // The pointers stay null after the fill and are set by a separate call, because they point
    // into arrays of the same object. A plain copy made after that call would still point into the
    // object it was copied from.
    EXPECT_EQ(info.tile_info.pMiColStarts, nullptr);
    info.point_tile_arrays();
    EXPECT_EQ(info.tile_info.pMiColStarts, info.MiColStarts.data());
    EXPECT_EQ(info.tile_info.pHeightInSbsMinus1, info.HeightInSbsMinus1.data());

    // Sizes beyond 16 bits are held at the largest value the Std can carry.
    h.MiCols = 70000;
    // Cut to 16 bits, 70000 would become 4464 and 69999, the width minus one, would become 4463:
    // plausible but wrong sizes. Both are held at 65535 instead.
    h.sbCols = 70000;
    info = fill_std_picture_info(h);
    EXPECT_EQ(info.MiColStarts[1], 65535);
    EXPECT_EQ(info.WidthInSbsMinus1[0], 65535);
}

// The picture info of a shown key frame without references: the header's own flags and order
// hint, no primary reference frame, every reference frame refreshed, the transform mode as the
// Std numbers it, and the frame's Std records.
TEST(Av1StdPictureInfo, KeyFramePictureInfo) {
    for (const char* name : {"libaom_key_64x64", "libaom_tools_64x64", "rav1e_key_64x64"}) {
        SCOPED_TRACE(name);
        Av1FrameHeader h = first_frame(name);
        // The picture info stores the addresses of these records, as the pointer checks below
        // show, so they must stay in place for as long as it is used.
        const Av1StdPictureInfo records = fill_std_picture_info(h);
        StdVideoDecodeAV1PictureInfo info = av1_key_frame_picture_info(h, records);
        EXPECT_EQ(info.frame_type, STD_VIDEO_AV1_FRAME_TYPE_KEY);
        // This flag and the next are expected to be 1 for all three streams, while the flags after
        // them are compared with the header.
        EXPECT_EQ(info.flags.error_resilient_mode, 1u);
        EXPECT_EQ(info.flags.force_integer_mv, 1u);
        EXPECT_EQ(info.flags.disable_cdf_update, h.disable_cdf_update);
        EXPECT_EQ(info.flags.allow_screen_content_tools, h.allow_screen_content_tools);
        EXPECT_EQ(info.flags.reduced_tx_set, h.reduced_tx_set);
        EXPECT_EQ(info.flags.delta_q_present, h.delta_q_present);
        EXPECT_EQ(info.flags.delta_lf_present, h.delta_lf_present);
        EXPECT_EQ(info.flags.segmentation_enabled, h.segmentation.segmentation_enabled);
        EXPECT_EQ(info.flags.UsesLr, h.loop_restoration.UsesLr);
        EXPECT_EQ(info.flags.usesChromaLr, h.loop_restoration.usesChromaLr);
        EXPECT_EQ(info.flags.use_ref_frame_mvs, 0u);
        EXPECT_EQ(info.flags.apply_grain, 0u);
        EXPECT_EQ(info.OrderHint, h.order_hint);
        // The primary reference is an index from 0 to 6 into a frame's seven references, and 7 is
        // AV1's value for none.
        EXPECT_EQ(info.primary_ref_frame, 7);
        // One bit for each of the eight reference slots.
        EXPECT_EQ(info.refresh_frame_flags, 0xFF);
        EXPECT_EQ(info.current_frame_id, 0u);
        EXPECT_EQ(info.delta_q_res, h.delta_q_res);
        EXPECT_EQ(info.delta_lf_res, h.delta_lf_res);
        EXPECT_EQ(info.pTileInfo, &records.tile_info);
        EXPECT_EQ(info.pQuantization, &records.quantization);
        EXPECT_EQ(info.pSegmentation, &records.segmentation);
        EXPECT_EQ(info.pLoopFilter, &records.loop_filter);
        EXPECT_EQ(info.pCDEF, &records.cdef);
        EXPECT_EQ(info.pLoopRestoration, &records.loop_restoration);
        EXPECT_EQ(info.pGlobalMotion, &records.global_motion);
        // No film grain record goes with the apply_grain flag of 0 checked above.
        EXPECT_EQ(info.pFilmGrain, nullptr);
        // The pairs are written out, so the expected values do not rest on the two enumerations
        // sharing their numbers.
        const std::pair<Av1TxMode, StdVideoAV1TxMode> modes[] = {{Av1TxMode::Only4x4, STD_VIDEO_AV1_TX_MODE_ONLY_4X4},
                                                                 {Av1TxMode::Largest, STD_VIDEO_AV1_TX_MODE_LARGEST},
                                                                 {Av1TxMode::Select, STD_VIDEO_AV1_TX_MODE_SELECT}};
        for (const auto& [mode, std_mode] : modes) {
            // Only the header's mode changes, and the records filled before are passed again, so
            // each mode is tried whichever one the stream itself uses.
            h.TxMode = mode;
            EXPECT_EQ(av1_key_frame_picture_info(h, records).TxMode, std_mode);
        }
    }
}

}  // namespace
}  // namespace tavrinel::decoder::vulkan

// The intra decoder on slices written field by field: the cases no x264 picture shows.

#include <gtest/gtest.h>

#include <vector>

#include "codec/field_writer.hpp"
#include "sw/h264/intra_picture_decoder.hpp"
#include "sw/h264/reconstruction.hpp"

namespace tavrinel::sw::h264 {
namespace {

using codec::h264::H264Error;
using codec::h264::H264Pps;
using codec::h264::H264Sps;
using codec::h264::NalKind;
using codec::h264::NalUnit;
using codec::testing::FieldWriter;

// Writes tiny H.264 intra slices bit by bit and checks the samples or the error
// decode_intra_picture gives for them. The sps_of and pps_of helpers supply parameter sets that
// agree with the header idr_slice writes, so a field width changed in one must change in the
// other. Each test's lambda adds the macroblock bits, and payload turns the decoded frame into a
// vector for comparison. Pictures are 4:2:0, so a 16x16 one is 384 bytes: 256 luma, then 64 Cb and
// 64 Cr. The last test calls the reconstruction functions directly.
H264Sps sps_of(std::uint32_t width_in_mbs, std::uint32_t height_in_mbs) {
    H264Sps sps;
    sps.display_width = 16 * width_in_mbs;
    sps.display_height = 16 * height_in_mbs;
    sps.log2_max_frame_num = 4;
    sps.log2_max_pic_order_cnt_lsb = 4;
    sps.pic_width_in_mbs = width_in_mbs;
    sps.frame_height_in_mbs = height_in_mbs;
    return sps;
}

// With the slice and macroblock QP deltas written as 0, pic_init_qp makes the luma QP 26. Cb and
// Cr take separate offsets so a test can tell which one the decoder applied.
H264Pps pps_of(std::int32_t cb_offset = 0, std::int32_t cr_offset = 0) {
    H264Pps pps;
    pps.pic_init_qp = 26;
    pps.chroma_qp_index_offset = cb_offset;
    pps.second_chroma_qp_index_offset = cr_offset;
    pps.deblocking_filter_control_present_flag = true;
    return pps;
}

// An IDR slice header for sps_of / pps_of, then the macroblocks `body` writes.
template <class Body>
NalUnit idr_slice(Body&& body, bool stop_bit = true) {
    FieldWriter w;
    // In order: first_mb_in_slice, slice_type 7 (I), PPS id, frame_num, idr_pic_id,
    // pic_order_cnt_lsb, two reference marking flags, slice_qp_delta and
    // disable_deblocking_filter_idc. The two 4-bit fields match the log2 values in sps_of, and the
    // last field is present only because pps_of sets the deblocking control flag. Its value 1
    // turns the filter off, so tests see unfiltered samples.
    w.ue(0).ue(7).ue(0).u(0, 4).ue(0).u(0, 4).u(0, 2).ue(0).ue(1);
    body(w);
    NalUnit unit;
    unit.payload = Bytes::copy_of(stop_bit ? w.rbsp() : w.cut());
    // The payload starts at the slice header, with no NAL header byte to parse, so the NAL fields
    // are filled in by hand and have to agree with each other.
    unit.nal_ref_idc = 3;
    unit.kind = NalKind::IdrSlice;
    unit.nal_unit_type = 5;
    return unit;
}

std::vector<std::uint8_t> payload(const VideoFrame& frame) {
    const auto bytes = frame.bytes()->span();
    return {bytes.begin(), bytes.end()};
}

TEST(H264IntraSynthetic, PcmMacroblockComesOutUnchanged) {
    std::vector<std::uint8_t> samples(384);
    // 7 is coprime to 256, so no two luma samples are equal and a shifted or swapped sample shows
    // up.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
    const auto slice = idr_slice([&](FieldWriter& w) {
        w.ue(25);
        // 24 + 9 = 33 bits are written so far; 7 more reach bit 40, the byte boundary where the
        // PCM samples must start.
        w.u(0, 7);  // pcm_alignment_zero_bits: the header takes 24 bits, mb_type 9
        for (const std::uint8_t s : samples) w.u(s, 8);
    });
    const auto frame = decode_intra_picture(sps_of(1, 1), pps_of(), slice);
    ASSERT_TRUE(frame.ok()) << codec::h264::message(frame.error());
    EXPECT_EQ(frame->width, 16u);
    EXPECT_EQ(payload(*frame), samples);
}

TEST(H264IntraSynthetic, DcPredictionWithoutNeighboursIsMidGrey) {
    // mb_type 3 is Intra16x16 with DC prediction and no coded chroma or luma AC. Then come chroma
    // mode 0 (DC), a QP delta of 0 and a single 1 bit for an empty luma DC block, so the output is
    // the prediction alone.
    const auto slice = idr_slice([](FieldWriter& w) { w.ue(3).ue(0).ue(0).u(1, 1); });
    const auto frame = decode_intra_picture(sps_of(1, 1), pps_of(), slice);
    ASSERT_TRUE(frame.ok()) << codec::h264::message(frame.error());
    EXPECT_EQ(payload(*frame), std::vector<std::uint8_t>(384, 128));
}

// Only chroma DC coefficients of 1: Cb at QPc 26, Cr at its own offset (+12: QPc 35).
TEST(H264IntraSynthetic, CrUsesTheSecondChromaOffset) {
    const auto slice = idr_slice([](FieldWriter& w) {
        w.ue(7).ue(0).ue(0);   // DC prediction, chroma DC only; chroma DC; no QP change
        w.u(1, 1);             // luma DC block: empty
        w.u(1, 1).u(0, 1).u(1, 1);  // Cb DC: one trailing one, +, no zeros
        w.u(1, 1).u(0, 1).u(1, 1);  // Cr DC: the same
    });
    const auto frame = decode_intra_picture(sps_of(1, 1), pps_of(0, 12), slice);
    ASSERT_TRUE(frame.ok()) << codec::h264::message(frame.error());
    const auto bytes = payload(*frame);
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[256], 130);        // (((1 x 208) << 4) >> 5 + 32) >> 6 = 2
    // Cr starts after 256 luma and 64 Cb bytes. Using the Cb offset here would give 130 again. A
    // lone DC coefficient spreads evenly over the whole plane, so one sample is enough to check.
    EXPECT_EQ(bytes[256 + 64], 133);   // (((1 x 288) << 5) >> 5 + 32) >> 6 = 5
}

TEST(H264IntraSynthetic, MacroblockRefusals) {
    const struct {
        const char* name;
        void (*body)(FieldWriter&);
        H264Error error;
    } cases[] = {
        {"I_NxN", [](FieldWriter& w) { w.ue(0); }, H264Error::UnsupportedINxN},
        {"mb_type 26", [](FieldWriter& w) { w.ue(26); }, H264Error::InvalidMbType},
        {"chroma mode 4", [](FieldWriter& w) { w.ue(3).ue(4); }, H264Error::InvalidMbType},
        {"vertical at the top", [](FieldWriter& w) { w.ue(1).ue(0).ue(0).u(1, 1); }, H264Error::UnavailableNeighbour},
        {"horizontal at the left", [](FieldWriter& w) { w.ue(2).ue(0).ue(0).u(1, 1); }, H264Error::UnavailableNeighbour},
        {"plane in the corner", [](FieldWriter& w) { w.ue(4).ue(0).ue(0).u(1, 1); }, H264Error::UnavailableNeighbour},
        {"chroma vertical at the top", [](FieldWriter& w) { w.ue(3).ue(2).ue(0).u(1, 1); }, H264Error::UnavailableNeighbour},
    };
    // The picture is a single macroblock, so it has no neighbour above or to the left, and each
    // directional prediction in the table fails.
    for (const auto& c : cases) {
        const auto frame = decode_intra_picture(sps_of(1, 1), pps_of(), idr_slice(c.body));
        ASSERT_FALSE(frame.ok()) << c.name;
        EXPECT_EQ(frame.error(), c.error) << c.name;
    }
    // Cut inside the macroblock.
    const auto cut = idr_slice([](FieldWriter& w) { w.ue(3); }, false);
    // Without the stop bit the data runs out where the chroma mode is due; a stop bit there would
    // read as chroma mode 0.
    EXPECT_EQ(decode_intra_picture(sps_of(1, 1), pps_of(), cut).error(), H264Error::Truncated);
    // A slice that ends before the picture does.
    const auto short_slice = idr_slice([](FieldWriter& w) { w.ue(3).ue(0).ue(0).u(1, 1); });
    // The same slice fills a picture one macroblock wide, but here it leaves the second macroblock
    // to another slice.
    EXPECT_EQ(decode_intra_picture(sps_of(2, 1), pps_of(), short_slice).error(),
              H264Error::UnsupportedMultiSlice);
}

TEST(H264IntraSynthetic, PictureRefusals) {
    const auto slice = idr_slice([](FieldWriter& w) { w.ue(3).ue(0).ue(0).u(1, 1); });
    // Above the largest level's frame size: refused before anything is allocated.
    EXPECT_EQ(decode_intra_picture(sps_of(1024, 137), pps_of(), slice).error(), H264Error::FieldOverflow);
    H264Sps outside = sps_of(1, 1);
    // The display width is still 16, so 2 + 16 = 18 columns are asked of a coded width of 16.
    outside.crop_left = 2;
    EXPECT_EQ(decode_intra_picture(outside, pps_of(), slice).error(), H264Error::FieldOverflow);
    // A crop that leaves nothing gives an empty frame.
    H264Sps nothing = sps_of(1, 1);
    nothing.display_width = 0;
    const auto empty = decode_intra_picture(nothing, pps_of(), slice);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->bytes()->empty());
    H264Pps cabac = pps_of();
    cabac.entropy_coding_mode_flag = true;
    H264Sps four_two_two = sps_of(1, 1);
    four_two_two.chroma_format_idc = 2;
    // Both the PPS and the SPS are unsupported here, which fixes the order: the entropy mode is
    // reported before the chroma format. The next call drops CABAC to reach the second check.
    EXPECT_EQ(decode_intra_picture(four_two_two, cabac, slice).error(), H264Error::UnsupportedCabac);
    EXPECT_EQ(decode_intra_picture(four_two_two, pps_of(), slice).error(), H264Error::UnsupportedChromaFormat);
}

TEST(H264Reconstruction, ScalingAndClipping) {
    Block4x4 one{};
    one[0] = 1;
    EXPECT_EQ((*dequantize_4x4(one, 0))[0], 10);   // (160 + 8) >> 4
    EXPECT_EQ((*dequantize_4x4(one, 24))[0], 160);  // 160 << 0
    Block4x4 huge{};
    // At QP 51 this position is scaled by 368 << 4, which takes 2^30 far beyond 32 bits; the
    // result has to be an error, not a wrapped value.
    huge[5] = 1 << 30;
    EXPECT_EQ(dequantize_4x4(huge, 51).error(), H264Error::FieldOverflow);

    std::vector<std::uint8_t> samples = {250, 250, 250, 250, 5, 5, 5, 5, 250, 250, 250, 250, 5, 5, 5, 5};
    Block4x4 residual{};
    // Rows alternate +20 and -20 to hit both limits: 250 + 20 = 270 clips to 255, and 5 - 20 = -15
    // clips to 0.
    for (unsigned i = 0; i < 16; ++i) residual[i] = (i / 4) % 2 == 0 ? 20 : -20;
    add_residual_4x4(samples.data(), 4, residual);
    EXPECT_EQ(samples, (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tavrinel::sw::h264

#include "sw/h264/intra_picture_decoder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codec/h264/h264_pps.hpp"
#include "codec/h264/h264_sps.hpp"
#include "codec/h264/trace_fixture.hpp"

namespace tavrinel::sw::h264 {
namespace {

using codec::h264::H264Error;
using codec::h264::H264Pps;
using codec::h264::H264Sps;
using codec::h264::NalKind;
using codec::h264::NalUnit;
using codec::h264::testing::fixture_units;
using tavrinel::testing::read_fixture;

bool is_slice(const NalUnit& unit) {
    return unit.kind == NalKind::IdrSlice || unit.kind == NalKind::NonIdrSlice;
}

struct Decoded {
    std::vector<VideoFrame> frames;
    std::optional<H264Error> error;  // the first failure other than a refused P or B slice
};

// Every slice of the fixture through the decoder with the parameter sets in force.
Decoded decode_fixture(const std::string& name) {
    Decoded decoded;
    std::optional<H264Sps> sps;
    std::optional<H264Pps> pps;
    for (const NalUnit& unit : fixture_units(name)) {
        if (unit.kind == NalKind::Sps) {
            auto parsed = H264Sps::parse(unit.payload);
            if (!parsed) return {decoded.frames, parsed.error()};
            sps = *parsed;
        } else if (unit.kind == NalKind::Pps) {
            auto parsed = H264Pps::parse(unit.payload);
            if (!parsed) return {decoded.frames, parsed.error()};
            pps = *parsed;
        } else if (is_slice(unit) && sps && pps) {
            auto frame = decode_intra_picture(*sps, *pps, unit);
            if (frame) {
                decoded.frames.push_back(std::move(*frame));
            } else if (frame.error() != H264Error::UnsupportedSliceType) {
                decoded.error = frame.error();
                return decoded;
            }
        }
    }
    return decoded;
}

struct OracleCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t pictures;
};

class MatchesFfmpeg : public ::testing::TestWithParam<OracleCase> {};

// Every I picture equals ffmpeg's yuv420p decode of it, byte for byte.
TEST_P(MatchesFfmpeg, IntraPicturesByteForByte) {
    const OracleCase& c = GetParam();
    const Decoded decoded = decode_fixture(c.name);
    ASSERT_FALSE(decoded.error) << codec::h264::message(*decoded.error);
    ASSERT_EQ(decoded.frames.size(), c.pictures);
    const std::vector<std::uint8_t> expected = read_fixture(std::string("h264/") + c.name + ".yuv");
    std::vector<std::uint8_t> actual;
    for (const VideoFrame& frame : decoded.frames) {
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        EXPECT_EQ(frame.pixel_format, PixelFormat::Yuv420Planar);
        EXPECT_EQ(frame.pts, 0);
        ASSERT_NE(frame.bytes(), nullptr);
        actual.insert(actual.end(), frame.bytes()->span().begin(), frame.bytes()->span().end());
    }
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t first_difference = 0;
    while (first_difference < actual.size() && actual[first_difference] == expected[first_difference]) {
        ++first_difference;
    }
    EXPECT_EQ(first_difference, actual.size()) << "first differing byte";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MatchesFfmpeg,
    ::testing::Values(OracleCase{"main_64x48", 64, 48, 2}, OracleCase{"noisy_qp1_48x32", 48, 32, 1},
                      OracleCase{"qp51_chroma_offset_48x32", 48, 32, 1},
                      OracleCase{"qp10_chroma_offset_48x32", 48, 32, 1},
                      OracleCase{"crop_50x38", 50, 38, 1},
                      OracleCase{"crop_all_sides_48x42", 48, 42, 1}),
    [](const auto& test) { return std::string(test.param.name); });

struct RefusalCase {
    const char* name;
    H264Error error;
};

class RefusesStream : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusesStream, WithItsReason) {
    const Decoded decoded = decode_fixture(GetParam().name);
    ASSERT_TRUE(decoded.error.has_value());
    EXPECT_EQ(*decoded.error, GetParam().error) << codec::h264::message(*decoded.error);
    EXPECT_TRUE(decoded.frames.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RefusesStream,
    ::testing::Values(RefusalCase{"cabac_32x32", H264Error::UnsupportedCabac},
                      RefusalCase{"two_slices_32x32", H264Error::UnsupportedMultiSlice},
                      RefusalCase{"intra_4x4_32x32", H264Error::UnsupportedINxN},
                      RefusalCase{"deblocking_32x32", H264Error::UnsupportedDeblocking},
                      RefusalCase{"interlaced_32x32", H264Error::UnsupportedFieldCoding},
                      RefusalCase{"poc_type2_32x32", H264Error::UnsupportedPocType},
                      RefusalCase{"scaling_matrix_32x32", H264Error::UnsupportedScalingMatrix},
                      RefusalCase{"high10_32x32", H264Error::UnsupportedBitDepth},
                      RefusalCase{"yuv444_32x32", H264Error::UnsupportedChromaFormat}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tavrinel::sw::h264

// A failed start-up of Media Foundation is kept for the life of the process. A program of its own,
// since the start-up runs once per process.

#include <gtest/gtest.h>

#include "decoder/mf/mf_video_decoder.hpp"
#include "fakes/fake_mf_transform.hpp"

namespace tavrinel::decoder::mf {
namespace {

TEST(MediaFoundationStartup, AFailedStartUpIsNeverRetried) {
    fakes::FakeTransformSystem system({fakes::FakeDecoderTransform{}});
    system.fail("MFStartup", E_FAIL);
    VideoDecodeConfig config;
    config.width = 64;
    config.height = 48;
    auto first = MfVideoDecoder::open(config);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().kind(), DecodeError::Kind::BackendFailure);
    system.restore("MFStartup");
    auto second = MfVideoDecoder::open(config);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind(), DecodeError::Kind::BackendFailure);
    int startups = 0;
    for (const auto& call : system.calls()) startups += call == "MFStartup";
    EXPECT_EQ(startups, 1);
}

}  // namespace
}  // namespace tavrinel::decoder::mf

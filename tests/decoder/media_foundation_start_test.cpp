// Media Foundation's start-up as decoders and encoders hold it: each open starts it and each close
// shuts it down again, and COM is entered and left on the opener's own thread, whichever threads
// the host opens, drives and closes them on.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "decoder/mf/mf_video_decoder.hpp"
#include "encoder/encoder_fake_support.hpp"
#include "encoder/mf/mf_video_encoder.hpp"
#include "fakes/fake_mf_transform.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel {
namespace {

using platform::win32::com_initializations_on_this_thread;
using platform::win32::media_foundation_starts_outstanding;

decoder::VideoDecodeConfig decode_config() {
    decoder::VideoDecodeConfig config;
    config.width = 64;
    config.height = 48;
    config.cpu_output = true;
    return config;
}

// Runs f on a thread of its own and answers that thread's COM depth once f is done.
int com_depth_after_on_another_thread(const std::function<void()>& f) {
    int depth = -1;
    std::thread thread([&] {
        f();
        depth = com_initializations_on_this_thread();
    });
    thread.join();
    return depth;
}

TEST(MediaFoundationStart, AFailedStartUpIsReportedWithItsCauseAndTriedAgainAtTheNextOpen) {
    fakes::FakeTransformSystem system({fakes::FakeDecoderTransform{}});
    system.fail("MFStartup", E_FAIL);
    auto first = decoder::mf::MfVideoDecoder::open(decode_config());
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error(), decoder::DecodeError::backend_failure().with_cause(E_FAIL, "MFStartup"));
    EXPECT_EQ(com_initializations_on_this_thread(), 0);
    system.restore("MFStartup");
    auto second = decoder::mf::MfVideoDecoder::open(decode_config());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(media_foundation_starts_outstanding(), 1);
    second.value().reset();
    EXPECT_EQ(media_foundation_starts_outstanding(), 0);
}

TEST(MediaFoundationStart, DecodersStayBalancedAcrossTheHostsThreads) {
    fakes::FakeTransformSystem system({fakes::FakeDecoderTransform{}});
    std::unique_ptr<decoder::mf::MfVideoDecoder> decoder;
    const int opener_depth = com_depth_after_on_another_thread([&] {
        auto opened = decoder::mf::MfVideoDecoder::open(decode_config());
        ASSERT_TRUE(opened.ok());
        decoder = std::move(opened).value();
    });
    EXPECT_EQ(opener_depth, 0) << "the opener's thread leaves COM as it found it";
    // A second decoder on this thread while the first one lives: Media Foundation counts both.
    auto second = decoder::mf::MfVideoDecoder::open(decode_config());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(media_foundation_starts_outstanding(), 2);
    EXPECT_EQ(com_initializations_on_this_thread(), 0);
    const int closer_depth = com_depth_after_on_another_thread([&] {
        EXPECT_TRUE(decoder->flush().ok());
        decoder.reset();
    });
    EXPECT_EQ(closer_depth, 0);
    EXPECT_EQ(media_foundation_starts_outstanding(), 1);
    second.value().reset();
    EXPECT_EQ(media_foundation_starts_outstanding(), 0);
}

TEST(MediaFoundationStart, AThreadInASingleThreadedApartmentOpensAndKeepsIt) {
    fakes::FakeTransformSystem system({fakes::FakeDecoderTransform{}});
    const int depth = com_depth_after_on_another_thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_TRUE(decoder::mf::MfVideoDecoder::open(decode_config()).ok());
        EXPECT_EQ(com_initializations_on_this_thread(), 1);
        CoUninitialize();
    });
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(media_foundation_starts_outstanding(), 0);
}

TEST(MediaFoundationStart, EncodersStayBalancedAcrossTheHostsThreads) {
    fakes::FakeMfEncoders machine;
    machine.install_h264_class(encoder::testing::x264_script());
    std::optional<encoder::mf::MfVideoEncoder> encoder;
    const int opener_depth = com_depth_after_on_another_thread([&] {
        auto opened = encoder::mf::MfVideoEncoder::open(encoder::testing::memory_config());
        ASSERT_TRUE(opened.ok());
        encoder.emplace(std::move(opened).value());
    });
    EXPECT_EQ(opener_depth, 0);
    EXPECT_EQ(media_foundation_starts_outstanding(), 1);
    const int closer_depth = com_depth_after_on_another_thread([&] {
        EXPECT_TRUE(encoder->encode(encoder::testing::nv12_frame(0)).ok());
        EXPECT_TRUE(encoder->finish().ok());
        encoder.reset();
    });
    EXPECT_EQ(closer_depth, 0);
    EXPECT_EQ(media_foundation_starts_outstanding(), 0);

    // An open that fails after the start-up shuts it down again.
    machine.fail("MFCreateMediaType", E_OUTOFMEMORY);
    EXPECT_FALSE(encoder::mf::MfVideoEncoder::open(encoder::testing::memory_config()).ok());
    EXPECT_EQ(media_foundation_starts_outstanding(), 0);
    EXPECT_EQ(com_initializations_on_this_thread(), 0);
}

}  // namespace
}  // namespace tavrinel

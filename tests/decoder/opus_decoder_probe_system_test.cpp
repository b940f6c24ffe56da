// The probe of the platform's Opus decoder transform on the machine itself: wine's Media
// Foundation under wine, the bare stand-in (no Media Foundation) on Linux.

#include <gtest/gtest.h>

#include "decoder/decoder_support_probe.hpp"
#include "decoder/mf/opus_decoder_probe.hpp"
#ifdef _WIN32
#include "support/under_wine.hpp"
#endif

namespace tavrinel::decoder::mf {
namespace {

AudioDecodeConfig stereo_48k() {
    AudioDecodeConfig c;
    c.time_base = TimeBase{1, 48000};
    c.sample_rate = 48000;
    c.channels = 2;
    return c;
}

TEST(OpusDecoderProbeOnTheMachine, AnswersWhatThePlatformHas) {
    const auto opened = probe_opus_decoder_mft(stereo_48k());
#ifdef _WIN32
    if (!tavrinel::testing::under_wine()) GTEST_SKIP() << "only wine's answer is known";
    // Wine registers no Opus decoder transform under its class identifier.
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), DecodeError::Kind::BackendFailure) << opened.error().message();
#else
    // Without Media Foundation nothing is looked for.
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), DecodeError::Kind::NoBackend) << opened.error().message();
#endif
    EXPECT_EQ(decoder_support_probe(Codec::Opus), DecoderSupport::Failed);
}

}  // namespace
}  // namespace tavrinel::decoder::mf

// The decoder support probe export: its argument and fault paths, the codec byte, and what the
// platform answers for AAC, Opus and video (wine's Media Foundation on the Windows build; a machine
// without Media Foundation on Linux).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "ffi/fault_seam.hpp"
#include "tavrinel/pipeline.h"

namespace tavrinel::ffi {
namespace {

[[maybe_unused]] constexpr std::uint32_t kSupported = 0;  // only the Windows answers below use it
constexpr std::uint32_t kUnsupported = 1;
constexpr std::uint32_t kFailed = 2;

std::uint32_t probe(std::uint32_t codec) {
    std::uint32_t result = 99;
    EXPECT_EQ(tavrinel_decoder_support(codec, &result), 0);
    return result;
}

class DecoderSupport : public ::testing::Test {
protected:
    void TearDown() override { fault_seam::disarm(); }
};

TEST_F(DecoderSupport, RefusesANullResultAndWritesNothingOnAFault) {
    EXPECT_EQ(tavrinel_decoder_support(TAVRINEL_CODEC_OPUS, nullptr), 1);
    std::uint32_t result = 99;
    fault_seam::arm();
    EXPECT_EQ(tavrinel_decoder_support(TAVRINEL_CODEC_OPUS, &result), 12);
    EXPECT_EQ(result, 99u);
}

TEST_F(DecoderSupport, CodecsWithoutADecoderAreUnsupported) {
    EXPECT_EQ(probe(TAVRINEL_CODEC_MP3), kUnsupported);
    EXPECT_EQ(probe(TAVRINEL_CODEC_VORBIS), kUnsupported);
    EXPECT_EQ(probe(0xFF), kUnsupported);
}

TEST_F(DecoderSupport, AnswersWhatThePlatformDecodes) {
#ifdef _WIN32
    // wine: the AAC and H.264 decoder transforms exist; no HEVC, AV1 or VP9 decoder is listed.
    EXPECT_EQ(probe(TAVRINEL_CODEC_AAC), kSupported);
    EXPECT_EQ(probe(0x100 + TAVRINEL_CODEC_AAC), kSupported);
    EXPECT_EQ(probe(TAVRINEL_CODEC_H264), kSupported);
    if (std::getenv("TAVRINEL_UNDER_WINE") != nullptr) {
        // Wine has no Opus decoder transform; the audio decode sessions decode Opus all the same.
        EXPECT_EQ(probe(TAVRINEL_CODEC_OPUS), kFailed);
        EXPECT_EQ(probe(0x100 + TAVRINEL_CODEC_OPUS), kFailed);
        EXPECT_EQ(probe(TAVRINEL_CODEC_HEVC), kUnsupported);
        EXPECT_EQ(probe(TAVRINEL_CODEC_AV1), kUnsupported);
        EXPECT_EQ(probe(TAVRINEL_CODEC_VP9), kUnsupported);
    }
#else
    // No Media Foundation: AAC and every video codec fail alike, and keep failing.
    EXPECT_EQ(probe(TAVRINEL_CODEC_AAC), kFailed);
    EXPECT_EQ(probe(TAVRINEL_CODEC_H264), kFailed);
    EXPECT_EQ(probe(TAVRINEL_CODEC_HEVC), kFailed);
    EXPECT_EQ(probe(TAVRINEL_CODEC_OPUS), kFailed) << "Opus asks the platform's transform too";
    EXPECT_EQ(probe(TAVRINEL_CODEC_AAC), kFailed);
#endif
}

}  // namespace
}  // namespace tavrinel::ffi

#include <gtest/gtest.h>

#include <vector>

#include "sw/apm/voice_activity_detector.hpp"
#include "sw/apm/apm_test_audio.hpp"
#include "sw/apm/fake_apm_package.hpp"

namespace tavrinel::sw::apm {
namespace {

using testing::f32_frame;
using testing::FakeApmPackage;

TEST(VoiceActivityDetector, TakesExactlyOneBlockAndLooksAtTheFirstChannel) {
    FakeApmPackage package;
    package.script.voice_probability = 0.0f;
    auto detector = VoiceActivityDetector::create(package, 16000);
    ASSERT_TRUE(detector.ok());
    EXPECT_EQ(detector->block(), 160u);

    std::vector<float> stereo;
    for (int i = 0; i < 160; ++i) stereo.insert(stereo.end(), {0.5f, -0.25f});
    const auto probability = detector->process(f32_frame(stereo, 16000, 2));
    ASSERT_TRUE(probability.ok());
    EXPECT_EQ(*probability, 0.0f);
    // Channel 0, scaled to the 16-bit range. The frame's rate is not compared.
    ASSERT_TRUE(detector->process(f32_frame(std::vector<float>(160, 0.5f), 44100, 1)).ok());
    ASSERT_EQ(package.script.vad_blocks.size(), 2u);
    EXPECT_EQ(package.script.vad_blocks[0], std::vector<float>(160, 16384.0f));
}

TEST(VoiceActivityDetector, Refusals) {
    FakeApmPackage package;
    auto detector = VoiceActivityDetector::create(package, 16000);
    ASSERT_TRUE(detector.ok());
    EXPECT_EQ(detector->process(f32_frame(std::vector<float>(161, 0.0f), 16000, 1)).error(),
              ApmError::block_size_mismatch(161, 160));
    AudioFrame s16 = f32_frame(std::vector<float>(160, 0.0f), 16000, 1);
    s16.format = SampleFormat::S16;
    EXPECT_EQ(detector->process(s16).error(), ApmError::unsupported_format(0));
    package.script.vad_code = -8;
    EXPECT_EQ(detector->process(f32_frame(std::vector<float>(160, 0.0f), 16000, 1)).error(),
              ApmError::stream_rejected(-8));
    EXPECT_TRUE(package.script.vad_blocks.size() == 1u);
}

TEST(VoiceActivityDetector, FaultsAreCaughtAndTheDetectorCarriesOn) {
    FakeApmPackage package;
    package.script.create_faults = true;
    EXPECT_EQ(VoiceActivityDetector::create(package, 16000).error(), ApmError::backend_faulted());

    package.script.create_faults = false;
    auto detector = VoiceActivityDetector::create(package, 16000);
    ASSERT_TRUE(detector.ok());
    const AudioFrame block = f32_frame(std::vector<float>(160, 0.1f), 16000, 1);
    package.script.vad_faults = true;
    EXPECT_EQ(detector->process(block).error(), ApmError::backend_faulted());
    package.script.vad_faults = false;
    EXPECT_EQ(*detector->process(block), 1.0f);
}

}  // namespace
}  // namespace tavrinel::sw::apm

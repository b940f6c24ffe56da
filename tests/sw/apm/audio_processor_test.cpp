#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sw/apm/audio_processor.hpp"
#include "sw/apm/apm_test_audio.hpp"
#include "sw/apm/fake_apm_package.hpp"

namespace tavrinel::sw::apm {
namespace {

using testing::f32_frame;
using testing::FakeApmPackage;
using testing::floats_of;

constexpr AudioStreamConfig kStereo48k{48000, 2, SampleFormat::F32};

// Sample i of channel c is i * 10 + c, so any shift of the interleave shows.
std::vector<float> numbered(std::size_t frames, std::uint16_t channels, std::size_t first = 0) {
    std::vector<float> samples;
    for (std::size_t i = first; i < first + frames; ++i) {
        for (std::uint16_t c = 0; c < channels; ++c) {
            samples.push_back(static_cast<float>(i * 10 + c));
        }
    }
    return samples;
}

AudioProcessor make(FakeApmPackage& package, AudioStreamConfig capture = kStereo48k,
                    AudioStreamConfig render = kStereo48k) {
    auto processor = AudioProcessor::create(package, ApmConfig{}, capture, render);
    EXPECT_TRUE(processor.ok());
    return std::move(processor.value());
}

std::optional<AudioFrame> poll(AudioProcessor& processor) {
    auto polled = processor.poll_capture();
    EXPECT_TRUE(polled.ok()) << polled.error().message();
    return polled.ok() ? *polled : std::nullopt;
}

TEST(AudioProcessor, CutsCaptureIntoBlocksTimedFromTheFirstFrame) {
    FakeApmPackage package;
    AudioProcessor processor = make(package);
    ASSERT_TRUE(processor.push_capture(f32_frame(numbered(600, 2), 48000, 2, 100)).ok());
    ASSERT_TRUE(processor.push_capture(f32_frame(numbered(400, 2, 600), 48000, 2, 99999)).ok());

    for (std::int64_t pts : {100, 580}) {
        SCOPED_TRACE(pts);
        const auto frame = poll(processor);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->pts, pts);
        EXPECT_EQ(frame->duration, 480);
        EXPECT_EQ(frame->sample_rate, 48000u);
        EXPECT_EQ(frame->channels, 2);
        EXPECT_EQ(frame->format, SampleFormat::F32);
        // The fake doubles every sample: the output is interleaved back in the same order.
        std::vector<float> expected = numbered(480, 2, static_cast<std::size_t>(pts - 100));
        for (float& s : expected) s *= 2;
        EXPECT_EQ(floats_of(*frame), expected);
    }
    EXPECT_FALSE(poll(processor).has_value());  // 40 sample frames remain
    ASSERT_EQ(package.script.capture_blocks.size(), 2u);
    EXPECT_EQ(package.script.capture_blocks[0][1][3], 31.0f);  // channel 1, sample 3
}

TEST(AudioProcessor, RefusedFramesChangeNothing) {
    struct Case {
        const char* name;
        AudioFrame frame;
        ApmError error;
    };
    AudioFrame s16 = f32_frame(numbered(4, 2), 48000, 2);
    s16.format = SampleFormat::S16;
    const Case cases[] = {
        {"S16", s16, ApmError::unsupported_format(0)},
        {"44.1 kHz", f32_frame(numbered(4, 2), 44100, 2),
         ApmError::format_mismatch(44100, 2, 48000, 2)},
        {"mono", f32_frame(numbered(4, 1), 48000, 1),
         ApmError::format_mismatch(48000, 1, 48000, 2)},
        {"odd sample count", f32_frame(std::vector<float>(5, 0.5f), 48000, 2),
         ApmError::partial_sample_frame(5, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeApmPackage package;
        AudioProcessor processor = make(package);
        auto capture = processor.push_capture(c.frame);
        ASSERT_FALSE(capture.ok());
        EXPECT_EQ(capture.error(), c.error);
        auto render = processor.push_render(c.frame);
        ASSERT_FALSE(render.ok());
        EXPECT_EQ(render.error(), c.error);

        // The first accepted frame still sets the timing.
        ASSERT_TRUE(processor.push_capture(f32_frame(numbered(480, 2), 48000, 2, 7)).ok());
        const auto frame = poll(processor);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->pts, 7);
        EXPECT_TRUE(package.script.render_blocks.empty());
    }
    const std::string s16_text = ApmError::unsupported_format(0).message();
    EXPECT_EQ(s16_text.rfind("unsupported sample format S16", 0), 0u);
}

// A frame of 3 samples on 2 channels, had it been queued, would put every later left sample on
// the right channel.
TEST(AudioProcessor, PartialSampleFrameIsRefusedSoLaterBlocksKeepTheirChannels) {
    FakeApmPackage package;
    AudioProcessor processor = make(package);
    const std::vector<float> partial = {0.25f, 0.25f, 0.25f};
    std::vector<float> left_right;
    for (int i = 0; i < 480; ++i) left_right.insert(left_right.end(), {1.0f, -1.0f});

    EXPECT_EQ(processor.push_capture(f32_frame(partial, 48000, 2)).error().kind(),
              ApmError::Kind::PartialSampleFrame);
    EXPECT_EQ(processor.push_render(f32_frame(partial, 48000, 2)).error().kind(),
              ApmError::Kind::PartialSampleFrame);
    ASSERT_TRUE(processor.push_capture(f32_frame(left_right, 48000, 2)).ok());
    ASSERT_TRUE(processor.push_render(f32_frame(left_right, 48000, 2)).ok());
    ASSERT_TRUE(poll(processor).has_value());

    for (const auto* blocks : {&package.script.capture_blocks, &package.script.render_blocks}) {
        ASSERT_EQ(blocks->size(), 1u);
        EXPECT_EQ((*blocks)[0][0], std::vector<float>(480, 1.0f));
        EXPECT_EQ((*blocks)[0][1], std::vector<float>(480, -1.0f));
    }
}

TEST(AudioProcessor, RenderRunsEveryWholeBlockAsItArrives) {
    FakeApmPackage package;
    AudioProcessor processor = make(package, kStereo48k, {44100, 1, SampleFormat::F32});
    ASSERT_TRUE(processor.push_render(f32_frame(numbered(600, 1), 44100, 1)).ok());
    EXPECT_EQ(package.script.render_blocks.size(), 1u);
    ASSERT_TRUE(processor.push_render(f32_frame(numbered(300, 1, 600), 44100, 1)).ok());
    ASSERT_EQ(package.script.render_blocks.size(), 2u);
    EXPECT_EQ(package.script.render_blocks[1][0], numbered(441, 1, 441));
}

TEST(AudioProcessor, RejectedRenderBlockIsDroppedAndLaterBlocksWait) {
    FakeApmPackage package;
    AudioProcessor processor = make(package);
    package.script.render_code = -11;
    const auto pushed = processor.push_render(f32_frame(numbered(3 * 480, 2), 48000, 2));
    ASSERT_FALSE(pushed.ok());
    EXPECT_EQ(pushed.error(), ApmError::stream_rejected(-11));
    EXPECT_EQ(package.script.render_blocks.size(), 1u);

    package.script.render_code = 0;
    ASSERT_TRUE(processor.push_render(f32_frame({}, 48000, 2)).ok());
    ASSERT_EQ(package.script.render_blocks.size(), 3u);
    EXPECT_EQ(package.script.render_blocks[2][0][0], 9600.0f);  // sample 960 of channel 0
}

TEST(AudioProcessor, RejectedCaptureBlockIsOfferedAgain) {
    FakeApmPackage package;
    AudioProcessor processor = make(package);
    ASSERT_TRUE(processor.push_capture(f32_frame(numbered(480, 2), 48000, 2, 5)).ok());
    package.script.capture_code = -11;
    const auto rejected = processor.poll_capture();
    ASSERT_FALSE(rejected.ok());
    EXPECT_EQ(rejected.error(), ApmError::stream_rejected(-11));

    package.script.capture_code = 0;
    const auto frame = poll(processor);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->pts, 5);
    ASSERT_EQ(package.script.capture_blocks.size(), 2u);
    EXPECT_EQ(package.script.capture_blocks[0], package.script.capture_blocks[1]);
}

TEST(AudioProcessor, FaultDisablesForGoodAndCaptureFlowsUnprocessed) {
    FakeApmPackage package;
    AudioProcessor processor = make(package);
    ASSERT_TRUE(processor.push_capture(f32_frame(numbered(960, 2), 48000, 2)).ok());
    package.script.capture_faults = true;
    const auto faulted = processor.poll_capture();
    ASSERT_FALSE(faulted.ok());
    EXPECT_EQ(faulted.error(), ApmError::backend_faulted());
    EXPECT_TRUE(processor.disabled());

    // The block that faulted comes out as it went in, then the next one.
    for (std::size_t first : {0, 480}) {
        const auto frame = poll(processor);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(floats_of(*frame), numbered(480, 2, first));
        EXPECT_EQ(frame->pts, static_cast<std::int64_t>(first));
    }
    EXPECT_TRUE(processor.push_render(f32_frame(numbered(960, 2), 48000, 2)).ok());
    processor.set_stream_delay_ms(40);
    EXPECT_TRUE(package.script.render_blocks.empty());
    EXPECT_TRUE(package.script.delays.empty());
    // Even a frame it would refuse is dropped without a word now.
    EXPECT_TRUE(processor.push_render(f32_frame(numbered(4, 1), 8000, 1)).ok());
}

TEST(AudioProcessor, RenderOrDelayFaultDisablesToo) {
    {
        FakeApmPackage package;
        AudioProcessor processor = make(package);
        package.script.render_faults = true;
        EXPECT_EQ(processor.push_render(f32_frame(numbered(480, 2), 48000, 2)).error(),
                  ApmError::backend_faulted());
        EXPECT_TRUE(processor.disabled());
    }
    {
        FakeApmPackage package;
        AudioProcessor processor = make(package);
        package.script.delay_faults = true;
        processor.set_stream_delay_ms(10);
        EXPECT_TRUE(processor.disabled());
    }
}

TEST(AudioProcessor, CreationRefusesNonFloatStreamsAndReportsPackageFailures) {
    FakeApmPackage package;
    const AudioStreamConfig s16{48000, 2, SampleFormat::S16};
    const AudioStreamConfig s32{48000, 2, SampleFormat::S32};
    EXPECT_EQ(AudioProcessor::create(package, {}, s16, s32).error(),
              ApmError::unsupported_format(0));
    EXPECT_EQ(AudioProcessor::create(package, {}, kStereo48k, s32).error(),
              ApmError::unsupported_format(1));

    package.script.create_faults = true;
    EXPECT_EQ(AudioProcessor::create(package, {}, kStereo48k, kStereo48k).error(),
              ApmError::backend_faulted());
    package.script.create_faults = false;
    package.script.create_error = ApmError::stream_rejected(-7);
    EXPECT_EQ(AudioProcessor::create(package, {}, kStereo48k, kStereo48k).error(),
              ApmError::stream_rejected(-7));
}

TEST(AudioProcessor, StreamDelayIsClampedToHalfASecond) {
    FakeApmPackage package;
    AudioProcessor processor = make(package);
    for (std::int32_t delay : {-5, 900, 20}) processor.set_stream_delay_ms(delay);
    EXPECT_EQ(package.script.delays, (std::vector<std::int32_t>{0, 500, 20}));
}

TEST(AudioProcessor, RateBelow100HzNeverMakesABlock) {
    FakeApmPackage package;
    const AudioStreamConfig slow{50, 1, SampleFormat::F32};
    AudioProcessor processor = make(package, slow, slow);
    ASSERT_TRUE(processor.push_capture(f32_frame(numbered(100, 1), 50, 1)).ok());
    ASSERT_TRUE(processor.push_render(f32_frame(numbered(100, 1), 50, 1)).ok());
    EXPECT_FALSE(poll(processor).has_value());
    EXPECT_TRUE(package.script.render_blocks.empty());
}

TEST(AudioProcessor, PtsSaturatesAtTheLimit) {
    FakeApmPackage package;
    AudioProcessor processor = make(package);
    const std::int64_t last = std::numeric_limits<std::int64_t>::max() - 100;
    ASSERT_TRUE(processor.push_capture(f32_frame(numbered(960, 2), 48000, 2, last)).ok());
    EXPECT_EQ(poll(processor)->pts, last);
    EXPECT_EQ(poll(processor)->pts, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace tavrinel::sw::apm

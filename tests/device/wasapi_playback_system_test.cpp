// WASAPI playback on the machine the test runs on: under wine the real audio service on the ALSA
// null render endpoint (which plays faster than real time: the test counts blocks the endpoint
// took, never times them); on Linux the stand-in without an audio service.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/wasapi/audio_playback.hpp"
#include "support/polling.hpp"

namespace tavrinel::device::wasapi {
namespace {

#ifdef _WIN32

// The error with the call that failed and its code, so a failure on a test machine says where.
std::string cause(const PlaybackError& error) {
    std::string text = error.message();
    if (!error.step().empty()) text += " at " + std::string(error.step());
    if (error.native_code()) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(*error.native_code()));
        text += std::string(": ") + code;
    }
    return text;
}

// 10 ms of a 440 Hz tone in the endpoint's format.
AudioFrame tone(const StreamInfo& format, std::uint32_t first_frame) {
    const std::uint32_t frames = format.sample_rate / 100;
    std::vector<float> samples(std::size_t{frames} * format.channels);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float value =
            0.25f * static_cast<float>(std::sin(2.0 * 3.14159265 * 440.0 * (first_frame + i) / format.sample_rate));
        for (std::uint16_t c = 0; c < format.channels; ++c) samples[std::size_t{i} * format.channels + c] = value;
    }
    std::vector<std::uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return AudioFrame{Bytes::adopt(std::move(bytes)), first_frame, frames, format.sample_rate, format.channels,
                      SampleFormat::F32};
}

TEST(PlaybackOnThisMachine, TheDefaultRenderEndpointPlaysEveryBlock) {
    auto opened = wasapi_playback_open({DeviceSelector{DeviceSelector::Default{}}, SampleFormat::F32});
    ASSERT_TRUE(opened.ok()) << cause(opened.error());
    AudioPlayback& playback = *opened.value();
    const StreamInfo format = *playback.description();
    ASSERT_GT(format.sample_rate, 0u);
    ASSERT_GT(format.channels, 0);
    EXPECT_EQ(format.time_base, (TimeBase{1, format.sample_rate}));

    // Three queues' worth: the whole can only be accepted if the endpoint keeps taking blocks.
    constexpr int kBlocks = 3 * static_cast<int>(AudioPlayback::kQueueCapacity);
    int accepted = 0;
    int refusals = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (accepted < kBlocks && std::chrono::steady_clock::now() < until) {
        auto pushed = playback.push_frame(tone(format, static_cast<std::uint32_t>(accepted) * (format.sample_rate / 100)));
        if (pushed.ok()) {
            ++accepted;
            continue;
        }
        ASSERT_EQ(pushed.error().kind(), PlaybackError::Kind::QueueFull) << cause(pushed.error());
        ++refusals;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(accepted, kBlocks);
    EXPECT_GT(refusals, 0) << "the queue filled up at least once";

    AudioFrame wrong_rate = tone(format, 0);
    wrong_rate.sample_rate += 1;
    EXPECT_EQ(playback.push_frame(wrong_rate).error(), PlaybackError::invalid_input());
    AudioFrame partial = tone(format, 0);
    partial.payload = partial.payload.slice(0, partial.payload.size() - 2);
    EXPECT_EQ(playback.push_frame(partial).error(), PlaybackError::invalid_input());
    EXPECT_TRUE(playback.close().ok());
}

// With nothing to play the endpoint runs dry again and again; whatever silence the worker writes
// meanwhile is played before the next block, so the endpoint never holds more than two periods,
// and a block pushed after an underrun is heard within them.
TEST(PlaybackOnThisMachine, AfterAnUnderrunTheEndpointHoldsAtMostTwoPeriods) {
    auto opened = wasapi_playback_open({DeviceSelector{DeviceSelector::Default{}}, SampleFormat::F32});
    ASSERT_TRUE(opened.ok()) << cause(opened.error());
    AudioPlayback& playback = *opened.value();
    const StreamInfo format = *playback.description();
    const std::uint32_t period = playback.endpoint_fill().period_frames;
    ASSERT_GT(period, 0u);
    // Waits until the endpoint has run dry once more, noting the most it held meanwhile.
    std::uint32_t most = 0;
    auto next_underrun = [&] {
        const std::uint64_t before = playback.underruns();
        return tavrinel::testing::eventually(
            [&] {
                most = std::max(most, playback.endpoint_fill().queued_frames);
                return playback.underruns() > before;
            },
            std::chrono::seconds(20), std::chrono::nanoseconds(0));
    };
    for (int round = 0; round < 3; ++round) ASSERT_TRUE(next_underrun());
    EXPECT_LE(most, 2 * period) << "silence written ahead while nothing was queued";
    for (std::uint32_t block = 0; block < 20; ++block) {
        ASSERT_TRUE(playback.push_frame(tone(format, block * (format.sample_rate / 100))).ok());
        ASSERT_TRUE(next_underrun()) << "block " << block;
    }
    EXPECT_LE(most, 2 * period) << "a block behind more than two periods";
    EXPECT_TRUE(playback.close().ok());
}

TEST(PlaybackOnThisMachine, RefusesWhatNoRenderEndpointServes) {
    EXPECT_EQ(wasapi_playback_open({DeviceSelector{DeviceSelector::Default{}}, SampleFormat::S16}).error(),
              PlaybackError::unsupported_configuration());
    EXPECT_EQ(wasapi_playback_open({DeviceSelector{DeviceSelector::FriendlyName{"no such endpoint anywhere"}},
                                    SampleFormat::F32})
                  .error(),
              PlaybackError::unsupported_configuration());
}

#else

TEST(PlaybackOnThisMachine, WithoutAnAudioServiceOpenIsABackendFailure) {
    EXPECT_EQ(wasapi_playback_open({DeviceSelector{DeviceSelector::Default{}}, SampleFormat::F32}).error(),
              PlaybackError::backend_failure());
}

#endif

}  // namespace
}  // namespace tavrinel::device::wasapi

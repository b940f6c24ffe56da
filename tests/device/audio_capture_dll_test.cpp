// The audio capture exports through the shared library: under wine the real audio service on the
// ALSA null device (which runs faster than real time: the test looks at content and counts only);
// on Linux the stand-in without an audio service.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "tavrinel/tavrinel.h"

namespace {

constexpr TavrinelTimeBase kTimeBase{1, 48000};

TEST(AudioCaptureThroughTheLibrary, RefusesBadConfigurationsWithoutAHandle) {
    TavrinelAudioCapture* handle = nullptr;
    TavrinelAudioCaptureConfig config = tavrinel_audio_capture_config_microphone(kTimeBase);
    EXPECT_EQ(config.sample_format, 2u);
    config.device = 1;
    EXPECT_EQ(tavrinel_audio_capture_open(&config, &handle), 3);
    EXPECT_EQ(handle, nullptr);
    config = tavrinel_audio_capture_config_microphone(TavrinelTimeBase{1, 0});
    EXPECT_EQ(tavrinel_audio_capture_open(&config, &handle), 5);
    config = tavrinel_audio_capture_config_microphone(kTimeBase);
    config.sample_format = 0;
    EXPECT_EQ(tavrinel_audio_capture_open(&config, &handle), 3);
    TavrinelDesktopAudioCaptureConfig desktop = tavrinel_desktop_audio_capture_config_loopback(kTimeBase);
    desktop.device = 7;
    EXPECT_EQ(tavrinel_desktop_audio_capture_open(&desktop, &handle), 3);
    desktop = tavrinel_desktop_audio_capture_config_process_loopback(1234, 2, kTimeBase);
    EXPECT_EQ(tavrinel_desktop_audio_capture_open(&desktop, &handle), 1) << "2 names no process-tree mode";
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(tavrinel_audio_capture_open(nullptr, &handle), 1);
    EXPECT_EQ(tavrinel_audio_capture_close(nullptr), 0);
    EXPECT_EQ(tavrinel_desktop_audio_capture_close(nullptr), 0);
}

#ifdef _WIN32

TEST(AudioCaptureThroughTheLibrary, TheMicrophoneDeliversBlocksInItsMixFormat) {
    const TavrinelAudioCaptureConfig config = tavrinel_audio_capture_config_microphone(kTimeBase);
    TavrinelAudioCapture* handle = nullptr;
    ASSERT_EQ(tavrinel_audio_capture_open(&config, &handle), 0);
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    ASSERT_EQ(tavrinel_desktop_audio_capture_format(handle, &rate, &channels), 0);
    EXPECT_GT(rate, 0u);
    EXPECT_GT(channels, 0);

    // The null device runs faster than real time and the queue keeps only the newest 64 blocks,
    // so on a loaded machine blocks may be dropped between two polls: positions only move forward,
    // a dropped block leaving a gap, never an overlap.
    std::optional<std::int64_t> next_pts;
    int blocks = 0;
    for (int attempt = 0; attempt < 20000 && blocks < 5; ++attempt) {
        TavrinelAudioFrame frame{};
        std::uint8_t has = 9;
        ASSERT_EQ(tavrinel_audio_capture_poll_frame(handle, &frame, &has), 0);
        if (has == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        EXPECT_EQ(frame.sample_rate, rate);
        EXPECT_EQ(frame.channels, channels);
        EXPECT_EQ(frame.sample_format, 2u);
        if (next_pts) {
            EXPECT_GE(frame.pts, *next_pts) << "positions never go back or overlap";
        }
        EXPECT_GT(frame.duration, 0);
        EXPECT_EQ(frame.len, static_cast<std::size_t>(frame.duration) * channels * 4);
        next_pts = frame.pts + frame.duration;
        ++blocks;
        tavrinel_audio_frame_free(&frame);
    }
    EXPECT_EQ(blocks, 5);
    TavrinelAudioFrame untouched{};
    EXPECT_EQ(tavrinel_audio_capture_poll_frame(handle, &untouched, nullptr), 1);
    EXPECT_EQ(tavrinel_audio_capture_close(handle), 0);
}

// Wine answers AUDCLNT_E_WRONG_ENDPOINT_TYPE for a loopback capture client and completes the
// process-loopback activation with 0x80070002: both are audio service failures.
TEST(AudioCaptureThroughTheLibrary, LoopbackAndProcessLoopbackReachTheirFailures) {
    TavrinelAudioCapture* handle = nullptr;
    const TavrinelDesktopAudioCaptureConfig loopback = tavrinel_desktop_audio_capture_config_loopback(kTimeBase);
    EXPECT_EQ(tavrinel_desktop_audio_capture_open(&loopback, &handle), 6);
    EXPECT_EQ(handle, nullptr);
    const TavrinelDesktopAudioCaptureConfig process =
        tavrinel_desktop_audio_capture_config_process_loopback(1234, 1, kTimeBase);
    EXPECT_EQ(tavrinel_desktop_audio_capture_open(&process, &handle), 6);
    EXPECT_EQ(handle, nullptr);
}

#else

TEST(AudioCaptureThroughTheLibrary, WithoutAnAudioServiceEveryOpenIsABackendFailure) {
    TavrinelAudioCapture* handle = nullptr;
    const TavrinelAudioCaptureConfig microphone = tavrinel_audio_capture_config_microphone(kTimeBase);
    EXPECT_EQ(tavrinel_audio_capture_open(&microphone, &handle), 6);
    const TavrinelDesktopAudioCaptureConfig process =
        tavrinel_desktop_audio_capture_config_process_loopback(1234, 0, kTimeBase);
    EXPECT_EQ(tavrinel_desktop_audio_capture_open(&process, &handle), 6);
    EXPECT_EQ(handle, nullptr);
}

#endif

}  // namespace

// Opens that fail after their worker started, followed by opens that start a new worker, round
// after round through the shared library, as a host calls them. Under wine the system loopback
// is refused (no loopback endpoint), there is no camera, the screen is not duplicated and the
// microphone is the ALSA null device: each failed open must have ended its worker before it
// answers, so no worker still ending by itself meets the start of the next. On Linux the stand-in
// has none of these components and every open answers a failure.
// TAVRINEL_WORKER_ROUNDS sets the number of rounds (by default 200).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tavrinel/tavrinel.h"
#include "support/under_wine.hpp"

namespace {

constexpr TavrinelTimeBase kAudioTimeBase{1, 48000};
constexpr TavrinelTimeBase kVideoTimeBase{1, 30};

int rounds() {
    const char* text = std::getenv("TAVRINEL_WORKER_ROUNDS");
    return text != nullptr ? std::atoi(text) : 200;
}

using tavrinel::testing::under_wine;

// What each open answers on this machine: wine's, or the bare stand-in's.
struct Expected {
    std::int32_t loopback;
    std::int32_t camera;
    std::int32_t screen;
    std::int32_t microphone;
};

Expected expected() {
#ifdef _WIN32
    return {TAVRINEL_DEVICE_BACKEND_FAILURE, TAVRINEL_DEVICE_INVALID_INPUT, TAVRINEL_DEVICE_ACCESS_DENIED, 0};
#else
    // The stand-in has no Media Foundation module, so the camera answers that no backend is there.
    return {TAVRINEL_DEVICE_BACKEND_FAILURE, TAVRINEL_DEVICE_NO_BACKEND, TAVRINEL_DEVICE_INVALID_INPUT,
            TAVRINEL_DEVICE_BACKEND_FAILURE};
#endif
}

// Opens with the export, and closes what opened; the open's status.
template <class Config, class Handle>
std::int32_t open_and_close(std::int32_t (*open)(const Config*, Handle**), std::int32_t (*close)(Handle*),
                            const Config& config) {
    Handle* handle = nullptr;
    const std::int32_t status = open(&config, &handle);
    if (status == 0) {
        EXPECT_EQ(close(handle), 0);
    }
    return status;
}

class WorkerStarts : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        if (!under_wine()) GTEST_SKIP() << "only wine's components are known";
        const TavrinelGpuDeviceConfig config{0, 0, 0, 0};
        ASSERT_EQ(tavrinel_gpu_device_create(&config, &device_), 0);
        ASSERT_EQ(tavrinel_gpu_device_handle(device_, &gpu_), 0);
#else
        gpu_ = TavrinelGpuDeviceHandle{1, nullptr, nullptr};
#endif
    }
    void TearDown() override {
        if (device_ != nullptr) tavrinel_gpu_device_close(device_);
    }

    std::int32_t open_loopback() {
        const TavrinelDesktopAudioCaptureConfig config = tavrinel_desktop_audio_capture_config_loopback(kAudioTimeBase);
        return open_and_close(tavrinel_desktop_audio_capture_open, tavrinel_desktop_audio_capture_close, config);
    }
    std::int32_t open_camera() {
        const TavrinelCameraCaptureConfig config = tavrinel_camera_capture_config_default(0, kVideoTimeBase);
        return open_and_close(tavrinel_camera_capture_open, tavrinel_camera_capture_close, config);
    }
    std::int32_t open_screen() {
        const TavrinelDesktopCaptureConfig config = tavrinel_desktop_capture_config_screen(0, kVideoTimeBase, gpu_);
        return open_and_close(tavrinel_desktop_capture_open, tavrinel_desktop_capture_close, config);
    }
    std::int32_t open_microphone() {
        const TavrinelAudioCaptureConfig config = tavrinel_audio_capture_config_microphone(kAudioTimeBase);
        return open_and_close(tavrinel_audio_capture_open, tavrinel_audio_capture_close, config);
    }

    TavrinelGpuDevice* device_ = nullptr;
    TavrinelGpuDeviceHandle gpu_{};
};

TEST_F(WorkerStarts, FailedOpensFollowedByOpensThatStartWorkers) {
    const Expected answers = expected();
    const int count = rounds();
    for (int round = 0; round < count; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(open_loopback(), answers.loopback);
        ASSERT_EQ(open_camera(), answers.camera);
        // The next worker starts while the two failed ones would still be ending by themselves.
        if (round % 2 == 0) {
            ASSERT_EQ(open_screen(), answers.screen);
            ASSERT_EQ(open_microphone(), answers.microphone);
        } else {
            ASSERT_EQ(open_microphone(), answers.microphone);
            ASSERT_EQ(open_screen(), answers.screen);
        }
    }
}

}  // namespace

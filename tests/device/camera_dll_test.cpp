// The camera exports through the shared library itself, as a host calls them: under wine the
// real Media Foundation, which has no camera; on Linux the stand-in without Media Foundation,
// which has no camera backend.

#include <gtest/gtest.h>

#include <cstdlib>

#include "tavrinel/tavrinel.h"

namespace {

// Wine has no camera sources, so the default camera is not found; the Linux stand-in has no
// Media Foundation. Other Windows machines may have a camera: nothing is asserted there.
std::int32_t expected_without_camera() {
#ifdef _WIN32
    return TAVRINEL_DEVICE_INVALID_INPUT;
#else
    return TAVRINEL_DEVICE_NO_BACKEND;
#endif
}

bool machine_known() {
#ifdef _WIN32
    return std::getenv("TAVRINEL_UNDER_WINE") != nullptr;
#else
    return true;
#endif
}

TEST(CameraThroughTheLibrary, TheDefaultCameraOfAMachineWithoutOneIsNotFound) {
    if (!machine_known()) GTEST_SKIP() << "only wine's and the stand-in's cameras are known";
    const TavrinelCameraCaptureConfig config = tavrinel_camera_capture_config_default(0, TavrinelTimeBase{1, 30});
    EXPECT_EQ(config.camera_index, 0u);
    EXPECT_EQ(config.time_base.den, 30u);
    TavrinelCapture* capture = reinterpret_cast<TavrinelCapture*>(&capture);
    EXPECT_EQ(tavrinel_camera_capture_open(&config, &capture), expected_without_camera());
    EXPECT_EQ(capture, nullptr);
    TavrinelCameraFrame frame{};
    EXPECT_EQ(tavrinel_camera_capture_capture_once(&config, 0, &frame), expected_without_camera());
    EXPECT_EQ(frame.data, nullptr);
    // A listed index: the list is empty.
    const TavrinelCameraCaptureConfig second = tavrinel_camera_capture_config_default(1, TavrinelTimeBase{1, 30});
    EXPECT_EQ(tavrinel_camera_capture_open(&second, &capture), expected_without_camera());
}

}  // namespace

// The camera and audio endpoint lists on the machine the test runs on: under wine with the ALSA
// null device (one capture and one render endpoint, no camera) when TAVRINEL_UNDER_WINE is set;
// on Linux the stand-in without registrations, a machine without those components.

#include <gtest/gtest.h>

#include <cstdlib>

#include "device/backend_probes.hpp"
#include "device/camera/camera_list.hpp"
#include "device/device_lists.hpp"
#include "device/wasapi/audio_endpoint_list.hpp"
#include "support/under_wine.hpp"

namespace tavrinel::device {
namespace {

using tavrinel::testing::under_wine;

#ifdef _WIN32

void expect_one_default(const std::vector<DeviceInfo>& list, DeviceKind kind) {
    int defaults = 0;
    for (const DeviceInfo& info : list) {
        EXPECT_EQ(info.id.tag(), DeviceId::Tag::Wasapi);
        EXPECT_FALSE(info.id.native().empty());
        EXPECT_EQ(info.kind, kind);
        EXPECT_EQ(DeviceId::parse(info.id.text()).value(), info.id);
        defaults += info.is_default ? 1 : 0;
    }
    EXPECT_EQ(defaults, list.empty() ? 0 : 1);
}

TEST(DeviceListsOnThisMachine, AudioEndpointsOfEachFlowWithTheirDefault) {
    const auto capture = wasapi::list_audio_endpoints(eCapture, DeviceKind::AudioInput);
    const auto render = wasapi::list_audio_endpoints(eRender, DeviceKind::AudioOutput);
    ASSERT_TRUE(capture.ok());
    ASSERT_TRUE(render.ok());
    expect_one_default(capture.value(), DeviceKind::AudioInput);
    expect_one_default(render.value(), DeviceKind::AudioOutput);
    if (under_wine()) {
        ASSERT_EQ(capture.value().size(), 1u);
        ASSERT_EQ(render.value().size(), 1u);
        EXPECT_TRUE(capture.value()[0].is_default);
        EXPECT_TRUE(render.value()[0].is_default);
        EXPECT_NE(capture.value()[0].id, render.value()[0].id);
        EXPECT_FALSE(capture.value()[0].name.empty());
    }
}

TEST(DeviceListsOnThisMachine, Cameras) {
    const auto cameras = camera::list_cameras();
    ASSERT_TRUE(cameras.ok());
    if (under_wine()) {
        EXPECT_TRUE(cameras.value().empty());
    }
    for (const DeviceInfo& info : cameras.value()) EXPECT_EQ(info.id.tag(), DeviceId::Tag::MfSymlink);
}

// Wine has no window capture class and completes the process-loopback activation with a
// failure, but starts it; with a display its one adapter has one output.
TEST(DeviceListsOnThisMachine, ProbesAndTheDispatcher) {
    if (!under_wine()) GTEST_SKIP() << "answers of wine's null audio device";
    EXPECT_EQ(probe_capture_backends(3), 255);
    EXPECT_EQ(probe_capture_backends(4), 255);
    EXPECT_EQ(probe_capture_backends(2), 0);
    EXPECT_EQ(probe_capture_backends(1), 1);
    if (std::getenv("DISPLAY") != nullptr) {  // one adapter with one output under X
        EXPECT_EQ(probe_capture_backends(0), 255);
        EXPECT_EQ(probe_capture_backends(6), 255);
        EXPECT_EQ(list_devices(0).value().size(), 1u);
    }
    EXPECT_EQ(probe_capture_backends(5), 255);
    for (std::uint32_t kind : {3u, 4u, 5u}) {
        EXPECT_EQ(probe_audio_backends(kind).value(), BackendAvailability::Available) << kind;
    }
    EXPECT_EQ(probe_audio_backends(1).value(), BackendAvailability::Unavailable);
    EXPECT_EQ(list_devices(3).value().size(), 1u);
    EXPECT_EQ(list_devices(4).value().size(), 1u);
    EXPECT_TRUE(list_devices(2).value().empty());
    EXPECT_EQ(list_devices(1).error(), CaptureError::unsupported_configuration());
    EXPECT_EQ(list_devices(5).error(), CaptureError::unsupported_configuration());
}

TEST(DeviceListsOnThisMachine, AThreadInASingleThreadedApartmentIsRefused) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    EXPECT_EQ(probe_audio_endpoints(eRender), 2);
    EXPECT_EQ(probe_capture_backends(5), 1);
    EXPECT_EQ(wasapi::list_audio_endpoints(eRender, DeviceKind::AudioOutput).error(),
              CaptureError::backend_failure());
    EXPECT_EQ(camera::list_cameras().error(), CaptureError::backend_failure());
    CoUninitialize();
}

#else

TEST(DeviceListsOnThisMachine, WithoutTheComponentsEveryListFails) {
    EXPECT_FALSE(under_wine());
    EXPECT_EQ(wasapi::list_audio_endpoints(eCapture, DeviceKind::AudioInput).error(),
              CaptureError::backend_failure());
    // Without Media Foundation there is no camera backend at all.
    EXPECT_EQ(camera::list_cameras().error(), CaptureError::no_backend());
    EXPECT_EQ(probe_capture_backends(3), 2);
    EXPECT_EQ(probe_capture_backends(4), 2);
    EXPECT_EQ(probe_capture_backends(5), 1);
    EXPECT_EQ(probe_audio_backends(3).value(), BackendAvailability::Unavailable);
}

#endif

}  // namespace
}  // namespace tavrinel::device

// The hot-plug exports through the shared library, as a host calls them: under wine the real
// MMDevice service (registration works; wine delivers no notifications), on Linux the stand-in
// without an audio service.

#include <gtest/gtest.h>

#include "tavrinel/tavrinel.h"

namespace {

TEST(HotplugThroughTheLibrary, WatchesAudioEndpointsOnTheFirstPoll) {
    const std::int32_t classes[] = {3, 4};
    TavrinelDeviceHotplug* handle = nullptr;
    ASSERT_EQ(tavrinel_device_hotplug_open(classes, 2, &handle), 0);
    TavrinelHotplugEvent event{};
    std::uint8_t has_event = 9;
#ifdef _WIN32
    ASSERT_EQ(tavrinel_device_hotplug_poll_event(handle, &event, &has_event), 0);
    EXPECT_EQ(has_event, 0);
    EXPECT_EQ(tavrinel_device_hotplug_poll_event(handle, &event, &has_event), 0);
#else
    EXPECT_EQ(tavrinel_device_hotplug_poll_event(handle, &event, &has_event), 6);
    EXPECT_EQ(has_event, 9);
#endif
    EXPECT_EQ(tavrinel_device_hotplug_close(handle), 0);
}

TEST(HotplugThroughTheLibrary, RefusesClassesThatHaveNoEvents) {
    const std::int32_t camera[] = {2};
    TavrinelDeviceHotplug* handle = nullptr;
    ASSERT_EQ(tavrinel_device_hotplug_open(camera, 1, &handle), 0);
    TavrinelHotplugEvent event{};
    std::uint8_t has_event = 9;
    EXPECT_EQ(tavrinel_device_hotplug_poll_event(handle, &event, &has_event), 3);
    EXPECT_EQ(tavrinel_device_hotplug_close(handle), 0);
}

}  // namespace

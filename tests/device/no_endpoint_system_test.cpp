// Playback, the probes and the lists under wine with no audio endpoint at all (the ALSA default
// device missing).

#include <gtest/gtest.h>

#include "device/backend_probes.hpp"
#include "device/device_lists.hpp"
#include "device/wasapi/audio_playback.hpp"

namespace tavrinel::device {
namespace {

TEST(AudioWithoutEndpoints, PlaybackIsDeniedAndTheProbesFindNothing) {
    EXPECT_EQ(wasapi::wasapi_playback_open({DeviceSelector{DeviceSelector::Default{}}, SampleFormat::F32}).error(),
              wasapi::PlaybackError::access_denied());
    EXPECT_EQ(probe_capture_backends(3), 2);
    EXPECT_EQ(probe_capture_backends(4), 2);
    EXPECT_EQ(probe_audio_backends(3).value(), BackendAvailability::Unavailable);
    EXPECT_EQ(probe_audio_backends(4).value(), BackendAvailability::Unavailable);
    EXPECT_TRUE(list_devices(3).value().empty());
    EXPECT_TRUE(list_devices(4).value().empty());
}

}  // namespace
}  // namespace tavrinel::device

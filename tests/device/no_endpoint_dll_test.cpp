// The audio capture exports through the shared library under wine with no audio endpoint at all
// (the ALSA default device missing): the microphone has no default endpoint.

#include <gtest/gtest.h>

#include "tavrinel/tavrinel.h"

namespace {

TEST(AudioWithoutEndpoints, TheMicrophoneOpenIsDenied) {
    const TavrinelAudioCaptureConfig config = tavrinel_audio_capture_config_microphone(TavrinelTimeBase{1, 48000});
    TavrinelAudioCapture* handle = nullptr;
    EXPECT_EQ(tavrinel_audio_capture_open(&config, &handle), 8);
    EXPECT_EQ(handle, nullptr);
}

}  // namespace

// Encode sessions pulling frames straight from a desktop capture over the scripted desktop: the
// capture's textures reach the encoder, a poll without a new frame writes nothing, and every
// frame is given back, so a refused write never leaves the capture holding one.

#include <gtest/gtest.h>

#include "device/desktop_fixture.hpp"
#include "encoder/encode_session_support.hpp"
#include "ffi/auto_encoder_handle.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::session {
namespace {

using device::dxgi::testing::eventually;
using encoder::testing::EncoderLog;
using encoder::testing::ScriptedVideoEncoder;

class EncodeSessionFromDesktop : public device::dxgi::testing::DesktopTest {
protected:
    void SetUp() override {
        const TavrinelDesktopCaptureConfig config =
            tavrinel_desktop_capture_config_screen(0, TavrinelTimeBase{1, 30}, TavrinelGpuDeviceHandle{1, device.get(), nullptr});
        ASSERT_EQ(tavrinel_desktop_capture_open(&config, &capture), 0);
        auto owned = std::make_unique<ScriptedVideoEncoder>(log);
        encoder = owned.get();
        ASSERT_EQ(tavrinel_encode_session_open(new TavrinelAutoEncoder(std::move(owned)), &session), 0);
    }
    void TearDown() override {
        tavrinel_encode_session_close(session);
        EXPECT_EQ(tavrinel_desktop_capture_close(capture), 0);
        DesktopTest::TearDown();
    }

    // Writes from the capture until a frame was there to write; the last status.
    std::int32_t write_next() {
        std::int32_t status = -1;
        std::uint8_t written = 0;
        const bool polled = eventually([&] {
            status = tavrinel_encode_session_write_frame_from_desktop_capture(session, capture, &written);
            return status != 0 || written == 1;
        });
        EXPECT_TRUE(polled);
        return status;
    }

    std::shared_ptr<EncoderLog> log = std::make_shared<EncoderLog>();
    ScriptedVideoEncoder* encoder = nullptr;
    TavrinelCapture* capture = nullptr;
    TavrinelEncodeSession* session = nullptr;
};

TEST_F(EncodeSessionFromDesktop, TexturesReachTheEncoderAndNoNewFrameWritesNothing) {
    std::uint8_t written = 9;
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_desktop_capture(session, capture, &written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(log->frames.empty());

    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        desktop.present(0, 0, seed);
        ASSERT_EQ(write_next(), 0);
    }
    ASSERT_EQ(log->frames.size(), 3u);
    for (const VideoFrame& frame : log->frames) {
        ASSERT_NE(frame.gpu(), nullptr);
        EXPECT_EQ(frame.gpu()->kind, GpuFrameHandle::kD3d11Texture);
        EXPECT_NE(frame.gpu()->pointer, nullptr);
        EXPECT_EQ(frame.width, 8u);
        EXPECT_EQ(frame.height, 4u);
    }
    EXPECT_EQ(tavrinel_encode_session_write_frame_from_desktop_capture(session, capture, &written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(log->frames.size(), 3u);
}

TEST_F(EncodeSessionFromDesktop, ARefusedTextureIsStillGivenBack) {
    encoder->refuse_gpu = true;
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        desktop.present(0, 0, seed);
        // A capture still holding the first frame would refuse the second poll instead.
        EXPECT_EQ(write_next(), 4);
    }
    EXPECT_TRUE(log->frames.empty());
    encoder->refuse_gpu = false;
    desktop.present(0, 0, 3);
    EXPECT_EQ(write_next(), 0);
    EXPECT_EQ(log->frames.size(), 1u);
}

}  // namespace
}  // namespace tavrinel::session

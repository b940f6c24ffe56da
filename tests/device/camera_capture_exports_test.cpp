// The camera capture exports against a scripted Media Foundation source reader.

#include <gtest/gtest.h>

#include "fakes/fake_camera.hpp"
#include "fakes/fake_com_object.hpp"
#include "tavrinel/device.h"

namespace tavrinel::fakes {
namespace {

// Runs the C camera exports through open, poll, geometry, release and close against a scripted
// reader. The helper builds a two-row NV12 camera whose pitch equals its width, so a picture is
// two luma rows and one chroma row, width * 3 bytes, each set to 7. A test builds the fake system
// from such cameras before it calls an export, and the reader then uses up the scripted reads in
// order. After the last read the stream ends, unless the test asks for the read to block. Frames
// that were handed out are freed and opened captures are closed before teardown counts the live
// COM objects.
FakeSourceCamera camera(const char16_t* link, UINT32 width, int frames) {
    FakeSourceCamera c;
    if (link != nullptr) c.symbolic_link = link;
    c.native_subtypes = {MFVideoFormat_NV12};
    c.accepted_subtypes = {MFVideoFormat_NV12};
    c.width = width;
    c.height = 2;
    FakePictureBuffer buffer;
    buffer.memory.assign(width * 3, 7);
    buffer.pitch = static_cast<std::int32_t>(width);
    buffer.contiguous_length = width * 3;
    for (int i = 0; i < frames; ++i) c.reads.push_back(FakeRead{S_OK, 0, true, buffer});
    return c;
}

class CameraCaptureExports : public ::testing::Test {
protected:
    // Runs after the test body's locals are gone, so the count also covers what the fake system
    // held.
    void TearDown() override { EXPECT_EQ(live_objects(), 0); }
    TavrinelCameraCaptureConfig config(std::uint32_t index) {
        return tavrinel_camera_capture_config_default(index, TavrinelTimeBase{1, 30});
    }
};

TEST_F(CameraCaptureExports, OpenPollGeometryAndClose) {
    FakeCameraSystem system({camera(u"cam0", 2, 1)});
    TavrinelCapture* capture = nullptr;
    const auto cfg = config(0);
    ASSERT_EQ(tavrinel_camera_capture_open(&cfg, &capture), TAVRINEL_DEVICE_OK);
    ASSERT_NE(capture, nullptr);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EXPECT_EQ(tavrinel_camera_capture_geometry(capture, &width, &height), TAVRINEL_DEVICE_OK);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 2u);

    TavrinelCameraFrame frame{};
    // The reader works on its own thread, so the first picture is waited for; a plain poll could
    // come too early.
    ASSERT_EQ(tavrinel_camera_capture_poll_frame_blocking(capture, 5000, &frame), TAVRINEL_DEVICE_OK);
    EXPECT_EQ(frame.pts, 0);
    EXPECT_EQ(frame.pixel_format, TAVRINEL_PIXEL_FORMAT_NV12);
    // Width 2 gives 2 * 3 = 6 bytes, so index 5 below is the last chroma byte.
    ASSERT_EQ(frame.len, 6u);
    EXPECT_EQ(frame.data[5], 7);
    tavrinel_camera_frame_free(&frame);
    EXPECT_EQ(tavrinel_camera_capture_release_frame(capture), TAVRINEL_DEVICE_OK);

    // The camera has ended and its one frame was taken.
    std::uint8_t has_frame = 9;
    // The blocking poll comes first: once it has answered the end, the plain poll after it cannot
    // race with the reader.
    EXPECT_EQ(tavrinel_camera_capture_poll_frame_blocking(capture, 5000, &frame), TAVRINEL_DEVICE_DEVICE_LOST);
    EXPECT_EQ(tavrinel_camera_capture_poll_frame(capture, &frame, &has_frame), TAVRINEL_DEVICE_DEVICE_LOST);
    // Null arguments are answered before the state of the stream, which has already ended here.
    EXPECT_EQ(tavrinel_camera_capture_poll_frame(nullptr, &frame, &has_frame), TAVRINEL_DEVICE_INVALID_ARGUMENT);
    EXPECT_EQ(tavrinel_camera_capture_poll_frame(capture, &frame, nullptr), TAVRINEL_DEVICE_INVALID_ARGUMENT);
    EXPECT_EQ(tavrinel_camera_capture_geometry(capture, nullptr, &height), TAVRINEL_DEVICE_INVALID_ARGUMENT);
    EXPECT_EQ(tavrinel_camera_capture_close(capture), TAVRINEL_DEVICE_OK);
    EXPECT_EQ(tavrinel_camera_capture_close(nullptr), TAVRINEL_DEVICE_OK);
}

TEST_F(CameraCaptureExports, EmptyQueueAnswersNoFrameAndTimesOut) {
    FakeSourceCamera blocking = camera(u"cam0", 2, 0);
    // Keeps the last read pending. Without it the stream would end and the polls would answer
    // DEVICE_LOST.
    blocking.block_when_done = true;
    FakeCameraSystem system({blocking});
    TavrinelCapture* capture = nullptr;
    const auto cfg = config(0);
    ASSERT_EQ(tavrinel_camera_capture_open(&cfg, &capture), TAVRINEL_DEVICE_OK);
    system.wait_until_blocked();
    TavrinelCameraFrame frame{};
    // Starts at 9 so that a 0 afterwards proves the export wrote the flag.
    std::uint8_t has_frame = 9;
    EXPECT_EQ(tavrinel_camera_capture_poll_frame(capture, &frame, &has_frame), TAVRINEL_DEVICE_OK);
    EXPECT_EQ(has_frame, 0);
    // The same empty queue is OK for the plain poll but a time-out for the blocking one, even with
    // no time to wait.
    EXPECT_EQ(tavrinel_camera_capture_poll_frame_blocking(capture, 0, &frame), TAVRINEL_DEVICE_TIMED_OUT);
    EXPECT_EQ(tavrinel_camera_capture_close(capture), TAVRINEL_DEVICE_OK);
}

TEST_F(CameraCaptureExports, CameraIndexCountsEnumerationPositions) {
    // Position 1 has no readable link, so it is not listed.
    FakeCameraSystem system({camera(u"cam0", 2, 0), camera(nullptr, 4, 0), camera(u"cam2", 6, 1)});
    // A non-null start value shows that a failed open clears the handle.
    TavrinelCapture* capture = reinterpret_cast<TavrinelCapture*>(1);
    const auto unlisted = config(1);
    EXPECT_EQ(tavrinel_camera_capture_open(&unlisted, &capture), TAVRINEL_DEVICE_INVALID_INPUT);
    EXPECT_EQ(capture, nullptr);
    const auto beyond = config(3);
    EXPECT_EQ(tavrinel_camera_capture_open(&beyond, &capture), TAVRINEL_DEVICE_INVALID_INPUT);

    // Index 2 is the place in the enumeration; in the filtered list this camera would be at 1.
    // Width 6 tells it from the others and gives 6 * 3 = 18 bytes.
    const auto third = config(2);
    TavrinelCameraFrame frame{};
    ASSERT_EQ(tavrinel_camera_capture_capture_once(&third, 5000, &frame), TAVRINEL_DEVICE_OK);
    EXPECT_EQ(frame.width, 6u);
    EXPECT_EQ(frame.len, 18u);
    tavrinel_camera_frame_free(&frame);
    EXPECT_EQ(tavrinel_camera_capture_capture_once(nullptr, 0, &frame), TAVRINEL_DEVICE_INVALID_ARGUMENT);
    EXPECT_EQ(tavrinel_camera_capture_open(nullptr, &capture), TAVRINEL_DEVICE_INVALID_ARGUMENT);
}

TEST_F(CameraCaptureExports, CaptureOnceWithoutAFrameAnswersTheEnd) {
    // No reads and no blocking, so the stream ends at once and the answer is the end, not a
    // time-out.
    FakeCameraSystem system({camera(u"cam0", 2, 0)});
    const auto cfg = config(0);
    TavrinelCameraFrame frame{};
    EXPECT_EQ(tavrinel_camera_capture_capture_once(&cfg, 1000, &frame), TAVRINEL_DEVICE_DEVICE_LOST);
    EXPECT_EQ(frame.data, nullptr);
}

}  // namespace
}  // namespace tavrinel::fakes

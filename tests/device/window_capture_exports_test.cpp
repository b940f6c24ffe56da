// The desktop capture exports for a window target, against the scripted window capture system:
// the request the open builds, the border flag, frame records, and the statuses of window errors.

#include "ffi/fault_seam.hpp"
#include "tavrinel/tavrinel.h"
#include "window_capture_fixture.hpp"

namespace tavrinel::device::wgc::testing {
namespace {

constexpr TavrinelTimeBase kTimeBase{1, 90};

class WindowCaptureExports : public WindowCaptureTest {
protected:
    TavrinelDesktopCaptureConfig config() {
        return tavrinel_desktop_capture_config_window(window, kTimeBase, {1, device.get(), nullptr});
    }
    std::int32_t open(const TavrinelDesktopCaptureConfig& c) {
        TavrinelCapture* handle = reinterpret_cast<TavrinelCapture*>(this);
        const std::int32_t status = tavrinel_desktop_capture_open(&c, &handle);
        if (status != 0) {
            EXPECT_EQ(handle, nullptr);
        } else {
            EXPECT_EQ(tavrinel_desktop_capture_close(handle), 0);
        }
        return status;
    }
};

TEST_F(WindowCaptureExports, OpenBuildsTheWindowRequestAndAnswersItsErrors) {
    struct Case {
        const char* name;
        std::function<void(TavrinelDesktopCaptureConfig&, FakeWindowCapture&)> change;
        std::int32_t status;
    };
    const std::vector<Case> cases = {
        {"as made", [](auto&, auto&) {}, 0},
        {"window 0", [](auto& c, auto&) { c.window = nullptr; }, 5},
        {"zero-sized region", [](auto& c, auto&) { c.region_present = 1; c.region_width = 4; }, 5},
        {"region marker 2 is no region", [](auto& c, auto&) { c.region_present = 2; c.region_x = 100; }, 0},
        {"a region past the window",
         [](auto& c, auto&) { c.region_present = 1; c.region_x = 13; c.region_width = c.region_height = 4; }, 14},
        {"a region that rounds to nothing",
         [](auto& c, auto&) { c.region_present = 1; c.region_width = 1; c.region_height = 4; c.even_size = 1; }, 5},
        {"no Direct3D 11 device", [](auto& c, auto&) { c.gpu_device.handle = nullptr; }, 5},
        {"a Direct3D 12 device", [](auto& c, auto&) { c.gpu_device.kind = 2; }, 5},
        {"capture not supported", [](auto&, auto& s) { s.set_supported(false); }, 3},
        {"the window refused",
         [](auto&, auto& s) { s.fail("IGraphicsCaptureItemInterop::CreateForWindow", E_ACCESSDENIED); }, 8},
        {"the pool failing",
         [](auto&, auto& s) { s.fail("IDirect3D11CaptureFramePoolStatics2::CreateFreeThreaded", E_OUTOFMEMORY); }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowCapture scripted;
        window = scripted.add_window(16, 12);
        TavrinelDesktopCaptureConfig record = config();
        c.change(record, scripted);
        EXPECT_EQ(open(record), c.status);
        EXPECT_EQ(scripted.live_pools(), 0);
    }
}

TEST_F(WindowCaptureExports, TheCursorIsReadFromTheLowByte) {
    TavrinelDesktopCaptureConfig c = config();
    c.capture_cursor = 256;
    TavrinelCapture* handle = nullptr;
    ASSERT_EQ(tavrinel_desktop_capture_open(&c, &handle), 0);
    EXPECT_FALSE(capture.cursor_captured());
    EXPECT_EQ(tavrinel_desktop_capture_close(handle), 0);
    c.capture_cursor = 1;
    ASSERT_EQ(tavrinel_desktop_capture_open(&c, &handle), 0);
    EXPECT_TRUE(capture.cursor_captured());
    EXPECT_EQ(tavrinel_desktop_capture_close(handle), 0);
}

TEST_F(WindowCaptureExports, TheHandleReportsWhetherTheBorderWasHidden) {
    struct Case {
        const char* name;
        std::uint32_t hide_border;
        FakeWindowCapture::Access access;
        std::uint8_t hidden;
    };
    const Case cases[] = {
        {"not asked", 0, FakeWindowCapture::Access::Allowed, 0},
        {"asked and allowed", 1, FakeWindowCapture::Access::Allowed, 1},
        {"asked and refused", 7, FakeWindowCapture::Access::Denied, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.script_access(c.access);
        TavrinelDesktopCaptureConfig record = config();
        record.hide_border = c.hide_border;
        TavrinelCapture* handle = nullptr;
        ASSERT_EQ(tavrinel_desktop_capture_open(&record, &handle), 0);
        std::uint8_t hidden = 9;
        EXPECT_EQ(tavrinel_desktop_capture_border_hidden(handle, &hidden), 0);
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_EQ(tavrinel_desktop_capture_close(handle), 0);
    }
}

TEST_F(WindowCaptureExports, FramesGoOutAsLentTexturesOfTheRectangle) {
    TavrinelDesktopCaptureConfig c = config();
    c.region_present = 1;
    c.region_x = 2;
    c.region_y = 1;
    c.region_width = 7;
    c.region_height = 5;
    c.even_size = 1;
    TavrinelCapture* handle = nullptr;
    ASSERT_EQ(tavrinel_desktop_capture_open(&c, &handle), 0);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ASSERT_EQ(tavrinel_desktop_capture_geometry(handle, &width, &height), 0);
    EXPECT_EQ(width, 6u);
    EXPECT_EQ(height, 4u);

    TavrinelVideoFrame frame{};
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame_blocking(handle, 0, &frame), 13) << "nothing presented";
    EXPECT_EQ(capture.present(window, 60), 1);
    std::uint8_t has_item = 0;
    ASSERT_EQ(tavrinel_desktop_capture_poll_frame(handle, &frame, &has_item), 0);
    ASSERT_EQ(has_item, 1);
    EXPECT_EQ(frame.pts, 0);
    EXPECT_EQ(frame.width, 6u);
    EXPECT_EQ(frame.height, 4u);
    EXPECT_EQ(frame.pixel_format, 2u);
    EXPECT_EQ(frame.storage, 1u);
    EXPECT_EQ(frame.gpu.kind, 0u);
    EXPECT_EQ(FakeDesktop::pixels_of(static_cast<ID3D11Texture2D*>(frame.gpu.handle)), window_image(60, 2, 1, 6, 4));
    TavrinelVideoFrame second{};
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame(handle, &second, &has_item), 6) << "the first is still held";
    EXPECT_EQ(tavrinel_desktop_capture_release_frame(handle), 0);
    tavrinel_desktop_frame_free(&frame);

    capture.resize(window, 5, 12);
    EXPECT_EQ(capture.present(window, 61), 1);
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame(handle, &frame, &has_item), 14) << "the window shrank";
    EXPECT_EQ(tavrinel_desktop_capture_close(handle), 0);
}

}  // namespace
}  // namespace tavrinel::device::wgc::testing

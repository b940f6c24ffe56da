// The desktop capture exports against the scripted desktop: configuration records, the open's
// checks in order, monitor indices across adapters, frame records and the poisoned handle.

#include "desktop_fixture.hpp"
#include "ffi/fault_seam.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::device::dxgi::testing {
namespace {

constexpr TavrinelTimeBase kTimeBase{1, 90};

class DesktopExports : public DesktopTest {
protected:
    TavrinelGpuDeviceHandle gpu() { return {1, device.get(), nullptr}; }
    TavrinelDesktopCaptureConfig screen(std::uint32_t monitor = 0) {
        return tavrinel_desktop_capture_config_screen(monitor, kTimeBase, gpu());
    }
    std::int32_t open(const TavrinelDesktopCaptureConfig& config) {
        TavrinelCapture* capture = reinterpret_cast<TavrinelCapture*>(this);
        const std::int32_t status = tavrinel_desktop_capture_open(&config, &capture);
        if (status != 0) {
            EXPECT_EQ(capture, nullptr);
        } else {
            EXPECT_EQ(tavrinel_desktop_capture_close(capture), 0);
        }
        return status;
    }
};

TEST_F(DesktopExports, ConstructorsFillTheirTargetAndZeroTheRest) {
    const TavrinelDesktopCaptureConfig s = screen(3);
    EXPECT_EQ(s.target, 0u);
    EXPECT_EQ(s.monitor_index, 3u);
    EXPECT_EQ(s.time_base.den, 90u);
    EXPECT_EQ(s.gpu_device.handle, device.get());
    EXPECT_EQ(s.window, nullptr);
    EXPECT_EQ(s.region_present, 0);
    int marker = 0;
    const TavrinelDesktopCaptureConfig w = tavrinel_desktop_capture_config_window(&marker, kTimeBase, gpu());
    EXPECT_EQ(w.target, 1u);
    EXPECT_EQ(w.monitor_index, 0u);
    EXPECT_EQ(w.window, &marker);
    EXPECT_EQ(w.capture_cursor + w.hide_border + w.even_size + w.region_width, 0u);
}

TEST_F(DesktopExports, OpenChecksInOrder) {
    TavrinelCapture* capture = reinterpret_cast<TavrinelCapture*>(this);
    EXPECT_EQ(tavrinel_desktop_capture_open(nullptr, &capture), 1);
    EXPECT_EQ(capture, reinterpret_cast<TavrinelCapture*>(this)) << "the out pointer is not touched";
    const TavrinelDesktopCaptureConfig ok = screen();
    EXPECT_EQ(tavrinel_desktop_capture_open(&ok, nullptr), 1);

    struct Case {
        const char* name;
        std::function<void(TavrinelDesktopCaptureConfig&)> change;
        std::int32_t status;
    };
    const std::vector<Case> cases = {
        {"as made", [](auto&) {}, 0},
        {"zero-sized region", [](auto& c) { c.region_present = 1; c.region_width = 4; }, 5},
        {"region marker 2 is no region", [](auto& c) { c.region_present = 2; }, 0},
        {"region on a screen", [](auto& c) { c.region_present = 1; c.region_width = c.region_height = 2; }, 3},
        {"hide_border on a screen", [](auto& c) { c.hide_border = 1; }, 5},
        {"even_size on a screen", [](auto& c) { c.even_size = 2; }, 5},
        {"cursor on a screen", [](auto& c) { c.capture_cursor = 1; }, 3},
        {"cursor 256 is off", [](auto& c) { c.capture_cursor = 256; }, 0},
        {"target 7 is a screen", [](auto& c) { c.target = 7; }, 0},
        {"Direct3D 11 without a device", [](auto& c) { c.gpu_device.handle = nullptr; }, 5},
        {"a Direct3D 12 device", [](auto& c) { c.gpu_device.kind = 2; }, 5},
        {"a further kind", [](auto& c) { c.gpu_device.kind = 5; }, 5},
        {"a kind beyond the table", [](auto& c) { c.gpu_device.kind = 9; }, 5},
        {"monitor 1: the second output of the adapter", [](auto& c) { c.monitor_index = 1; }, 0},
        {"monitor 2: an output of another adapter", [](auto& c) { c.monitor_index = 2; }, 5},
        {"monitor 3: no such output", [](auto& c) { c.monitor_index = 3; }, 5},
        {"window 0", [](auto& c) { c.target = 1; }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavrinelDesktopCaptureConfig config = screen();
        c.change(config);
        EXPECT_EQ(open(config), c.status);
    }
    EXPECT_EQ(desktop.live_duplications(0, 0), 0);
}

TEST_F(DesktopExports, ScreenFramesGoOutAsLentTexturesOnTheCallersDevice) {
    const TavrinelDesktopCaptureConfig config = screen(1);
    TavrinelCapture* capture = nullptr;
    ASSERT_EQ(tavrinel_desktop_capture_open(&config, &capture), 0);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ASSERT_EQ(tavrinel_desktop_capture_geometry(capture, &width, &height), 0);
    EXPECT_EQ(width, 6u);
    EXPECT_EQ(height, 2u);
    std::uint8_t hidden = 7;
    EXPECT_EQ(tavrinel_desktop_capture_border_hidden(capture, &hidden), 3);
    EXPECT_EQ(hidden, 7);

    TavrinelVideoFrame frame{};
    std::uint8_t has_item = 9;
    ASSERT_EQ(tavrinel_desktop_capture_poll_frame(capture, &frame, &has_item), 0);
    EXPECT_EQ(has_item, 0);
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame_blocking(capture, 0, &frame), 13);

    desktop.present(0, 1, 5);
    ASSERT_EQ(tavrinel_desktop_capture_poll_frame_blocking(capture, 5000, &frame), 0);
    EXPECT_EQ(frame.pts, 0);
    EXPECT_EQ(frame.duration, 1);
    EXPECT_EQ(frame.width, 6u);
    EXPECT_EQ(frame.height, 2u);
    EXPECT_EQ(frame.pixel_format, 2u);
    EXPECT_EQ(frame.storage, 1u);
    EXPECT_EQ(frame.data, nullptr);
    EXPECT_EQ(frame.len, 0u);
    EXPECT_EQ(frame.gpu.kind, 0u);
    EXPECT_EQ(frame.gpu.subresource, 0u);
    EXPECT_EQ(frame.gpu.handle3, nullptr);
    EXPECT_EQ(FakeDesktop::pixels_of(static_cast<ID3D11Texture2D*>(frame.gpu.handle)), FakeDesktop::image_of(5, 6, 2));

    TavrinelVideoFrame second{};
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame(capture, &second, &has_item), 6);
    EXPECT_EQ(second.gpu.handle, nullptr) << "nothing is written on an error";
    EXPECT_EQ(tavrinel_desktop_capture_release_frame(capture), 0);
    tavrinel_desktop_frame_free(&frame);

    EXPECT_EQ(tavrinel_desktop_capture_poll_frame(nullptr, &frame, &has_item), 1);
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame(capture, &frame, nullptr), 1);
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame_blocking(capture, 1, nullptr), 1);
    EXPECT_EQ(tavrinel_desktop_capture_geometry(capture, &width, nullptr), 1);
    EXPECT_EQ(tavrinel_desktop_capture_border_hidden(capture, nullptr), 1);
    EXPECT_EQ(tavrinel_desktop_capture_release_frame(nullptr), 1);
    EXPECT_EQ(tavrinel_desktop_capture_close(capture), 0);
    EXPECT_EQ(tavrinel_desktop_capture_close(nullptr), 0);
    EXPECT_EQ(desktop.live_duplications(0, 1), 0);
}

TEST_F(DesktopExports, AFaultPoisonsTheHandleWhichStillCloses) {
    const TavrinelDesktopCaptureConfig config = screen();
    TavrinelCapture* capture = nullptr;
    ASSERT_EQ(tavrinel_desktop_capture_open(&config, &capture), 0);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ffi::fault_seam::arm();
    EXPECT_EQ(tavrinel_desktop_capture_geometry(capture, &width, &height), 10);
    EXPECT_EQ(tavrinel_desktop_capture_geometry(capture, &width, &height), 0) << "geometry does not poison";
    TavrinelVideoFrame frame{};
    std::uint8_t has_item = 0;
    ffi::fault_seam::arm();
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame(capture, &frame, &has_item), 10);
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame(capture, &frame, &has_item), 2);
    EXPECT_EQ(tavrinel_desktop_capture_release_frame(capture), 2);
    EXPECT_EQ(tavrinel_desktop_capture_geometry(capture, &width, &height), 2);
    EXPECT_EQ(tavrinel_desktop_capture_close(capture), 0);
    EXPECT_EQ(desktop.live_duplications(0, 0), 0);

    ffi::fault_seam::arm();
    capture = reinterpret_cast<TavrinelCapture*>(this);
    EXPECT_EQ(tavrinel_desktop_capture_open(&config, &capture), 10);
    EXPECT_EQ(capture, nullptr);
}

}  // namespace
}  // namespace tavrinel::device::dxgi::testing

#pragma once
// A scripted desktop with one adapter, a scripted window capture system over it, a Direct3D 11
// device and a 16 x 12 window, and the helpers the window capture tests share.

#include <gtest/gtest.h>

#include <chrono>

#include "device/wgc/wgc_capture.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_desktop.hpp"
#include "fakes/fake_wgc.hpp"
#include "platform/activation_factories.hpp"
#include "platform/win32/registry.hpp"
#include "support/test_clock.hpp"

namespace tavrinel::device::wgc::testing {

using fakes::FakeDesktop;
using fakes::FakeWindowCapture;

inline ID3D11Texture2D* texture_of(const VideoFrame& frame) {
    return static_cast<ID3D11Texture2D*>(frame.gpu()->pointer);
}

// The image of the seed as the window shows it, cut to the rectangle at (x, y).
inline std::vector<std::uint32_t> window_image(std::uint32_t seed, std::uint32_t x, std::uint32_t y,
                                               std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t column = 0; column < width; ++column) {
            pixels.push_back(FakeDesktop::pixel_value(seed, x + column, y + row));
        }
    }
    return pixels;
}

class WindowCaptureTest : public ::testing::Test {
protected:
    void TearDown() override {
        capture.settle();
        device.reset();
        // The capture classes' factories the process keeps are the system's, not a session's.
        platform::forget_activation_factories();
        EXPECT_EQ(platform::win32::mta_usages_outstanding(), 0) << "forgotten factories keep no apartment alive";
        // An opened session keeps its thread in the apartment its open entered: the test's thread
        // leaves it again, so that the next test starts with no apartment alive.
        while (platform::win32::com_initializations_on_this_thread() > apartments_at_start) RoUninitialize();
        EXPECT_EQ(desktop.bad_copies(), 0);
        EXPECT_EQ(desktop.live_textures(), 0) << "every pool buffer and ring texture is released";
        EXPECT_EQ(fakes::live_objects(), 0) << "every Direct3D and capture object is released";
    }

    DesktopCaptureRequest request(HWND target) {
        DesktopCaptureRequest r;
        r.gpu_device = {EncodeDevice::Kind::D3d11, device.get()};
        r.target = target;
        r.time_base = {1, 1000};
        return r;
    }
    DesktopCaptureRequest request() { return request(window); }
    DesktopCaptureRequest request_with_region(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                                    std::uint32_t height) {
        DesktopCaptureRequest r = request();
        r.region = {true, x, y, width, height};
        return r;
    }

    std::unique_ptr<WgcCapture> open(const DesktopCaptureRequest& r, bool hide_border = false,
                                     bool even_size = false) {
        auto opened = WgcCapture::open(r, hide_border, even_size, {&clock, kBorderRequestLimit});
        if (!opened.ok()) {
            ADD_FAILURE() << opened.error().message();
            return nullptr;
        }
        return std::move(opened).value();
    }

    // Presents the seed's image and polls the frame it becomes.
    VideoFrame take(WgcCapture& session, std::uint32_t seed) {
        EXPECT_EQ(capture.present(window, seed), 1);
        auto polled = session.poll_frame();
        if (!polled.ok() || !polled.value()) {
            ADD_FAILURE() << (polled.ok() ? std::string("no frame") : polled.error().message());
            return {};
        }
        return *polled.value();
    }

    const int apartments_at_start = platform::win32::com_initializations_on_this_thread();
    FakeDesktop desktop{{{{{u"\\\\.\\DISPLAY1", 8, 4}}}}};
    FakeWindowCapture capture;
    platform::ComPtr<ID3D11Device> device = desktop.create_device(0);
    HWND window = capture.add_window(16, 12);
    // Its sleeps pass at once, so a bounded wait runs to its limit without waiting.
    tavrinel::testing::TestClock clock{{.start = std::chrono::nanoseconds(0)}};
};

}  // namespace tavrinel::device::wgc::testing

#pragma once
// A scripted desktop (two adapters: DISPLAY1 8 x 4 and DISPLAY2 6 x 2 on the first, DISPLAY3
// 4 x 4 on the second) and the helpers the screen capture tests share.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "device/dxgi/dxgi_capture.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_desktop.hpp"
#include "support/polling.hpp"
#include "support/test_clock.hpp"

namespace tavrinel::device::dxgi::testing {

using fakes::FakeDesktop;

inline std::vector<fakes::FakeDisplayAdapter> two_adapters() {
    return {{{{u"\\\\.\\DISPLAY1", 8, 4}, {u"\\\\.\\DISPLAY2", 6, 2}}}, {{{u"\\\\.\\DISPLAY3", 4, 4}}}};
}

inline DesktopCaptureRequest screen_request(ID3D11Device* device, DeviceSelector selector = {DeviceSelector::Default{}}) {
    DesktopCaptureRequest request;
    request.gpu_device = {EncodeDevice::Kind::D3d11, device};
    request.target = std::move(selector);
    request.time_base = {1, 1000};
    return request;
}

using tavrinel::testing::eventually;

// Polls until the session hands out the image of the seed (older images are released and
// skipped); the frame stays held.
inline VideoFrame take_image(VideoCaptureSource& session, std::uint32_t seed) {
    for (;;) {
        auto polled = session.poll_frame_blocking(5, 0);
        if (!polled.ok()) {
            ADD_FAILURE() << polled.error().message();
            return {};
        }
        const VideoFrame& frame = polled.value();
        const auto* texture = static_cast<ID3D11Texture2D*>(frame.gpu()->pointer);
        if (FakeDesktop::pixels_of(const_cast<ID3D11Texture2D*>(texture)) ==
            FakeDesktop::image_of(seed, frame.width, frame.height)) {
            return polled.value();
        }
        EXPECT_TRUE(session.release_frame().ok());
    }
}

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest() { desktop.set_clock(clock); }
    void TearDown() override {
        device.reset();
        other_device.reset();
        EXPECT_EQ(desktop.bad_copies(), 0);
        EXPECT_EQ(fakes::live_objects(), 0) << "every DXGI and Direct3D object is released";
    }

    // The desktop's clock, and the worker's where a test passes `on_clock` to the open; each
    // sleep gives the processor away briefly, so the workers it paces do not spin.
    tavrinel::testing::TestClock clock{{.pause = std::chrono::microseconds(50)}};
    const WorkerEnvironment on_clock{duplicate_output, &clock};
    FakeDesktop desktop{two_adapters()};
    platform::ComPtr<ID3D11Device> device = desktop.create_device(0);
    platform::ComPtr<ID3D11Device> other_device = desktop.create_device(0);
};

}  // namespace tavrinel::device::dxgi::testing

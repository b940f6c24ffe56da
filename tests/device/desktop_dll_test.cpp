// The desktop capture exports through the shared library itself, as a host calls them: under wine
// the real DXGI and Direct3D 11, where duplicating an output answers E_NOTIMPL and
// Windows.Graphics.Capture is absent; on Linux the stand-in without DXGI.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <winternl.h>

#include <vector>
#endif

#include "tavrinel/tavrinel.h"
#include "support/under_wine.hpp"

namespace {

constexpr TavrinelTimeBase kTimeBase{1, 60};

using tavrinel::testing::under_wine;

std::int32_t open(const TavrinelDesktopCaptureConfig& config) {
    TavrinelCapture* capture = reinterpret_cast<TavrinelCapture*>(&capture);
    const std::int32_t status = tavrinel_desktop_capture_open(&config, &capture);
    if (status == 0) {
        EXPECT_EQ(tavrinel_desktop_capture_close(capture), 0);
    } else {
        EXPECT_EQ(capture, nullptr);
    }
    return status;
}

TEST(DesktopThroughTheLibrary, ChecksBeforeAnyDevice) {
    const TavrinelGpuDeviceHandle none{1, nullptr, nullptr};
    TavrinelDesktopCaptureConfig screen = tavrinel_desktop_capture_config_screen(0, kTimeBase, none);
    EXPECT_EQ(open(screen), 5) << "no Direct3D 11 device";
    screen.region_present = 1;
    EXPECT_EQ(open(screen), 5) << "a zero-sized region";
    const TavrinelDesktopCaptureConfig window = tavrinel_desktop_capture_config_window(nullptr, kTimeBase, none);
    EXPECT_EQ(open(window), 5) << "window 0";
    TavrinelCapture* capture = nullptr;
    EXPECT_EQ(tavrinel_desktop_capture_open(nullptr, &capture), 1);
    EXPECT_EQ(tavrinel_desktop_capture_close(nullptr), 0);
    TavrinelVideoFrame frame{};
    EXPECT_EQ(tavrinel_desktop_capture_poll_frame_blocking(nullptr, 0, &frame), 1);
}

#ifdef _WIN32

class DesktopOnTheMachine : public ::testing::Test {
protected:
    void SetUp() override {
        const TavrinelGpuDeviceConfig config{0, 0, 0, 0};
        ASSERT_EQ(tavrinel_gpu_device_create(&config, &device_), 0);
        ASSERT_EQ(tavrinel_gpu_device_handle(device_, &handle_), 0);
    }
    void TearDown() override { tavrinel_gpu_device_close(device_); }

    TavrinelGpuDevice* device_ = nullptr;
    TavrinelGpuDeviceHandle handle_{};
};

TEST_F(DesktopOnTheMachine, TheFirstMonitorIsDuplicatedWhereTheSystemCan) {
    const TavrinelDesktopCaptureConfig config = tavrinel_desktop_capture_config_screen(0, kTimeBase, handle_);
    TavrinelCapture* capture = nullptr;
    const std::int32_t status = tavrinel_desktop_capture_open(&config, &capture);
    if (under_wine()) {
        EXPECT_EQ(status, TAVRINEL_DEVICE_ACCESS_DENIED) << "wine's DuplicateOutput answers E_NOTIMPL";
        EXPECT_EQ(capture, nullptr);
        // The failed start left no worker behind: the next open tries again and answers the same.
        EXPECT_EQ(open(config), TAVRINEL_DEVICE_ACCESS_DENIED);
        return;
    }
    ASSERT_EQ(status, 0);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EXPECT_EQ(tavrinel_desktop_capture_geometry(capture, &width, &height), 0);
    EXPECT_GT(width * height, 0u);
    EXPECT_EQ(tavrinel_desktop_capture_close(capture), 0);
}

TEST_F(DesktopOnTheMachine, MonitorIndicesBeyondTheListAndSettingsAScreenRefuses) {
    if (under_wine()) {
        EXPECT_EQ(open(tavrinel_desktop_capture_config_screen(1, kTimeBase, handle_)), 5) << "wine has one output";
    }
    EXPECT_EQ(open(tavrinel_desktop_capture_config_screen(1000, kTimeBase, handle_)), 5);
    TavrinelDesktopCaptureConfig cursor = tavrinel_desktop_capture_config_screen(0, kTimeBase, handle_);
    cursor.capture_cursor = 1;
    EXPECT_EQ(open(cursor), 3);
    TavrinelDesktopCaptureConfig border = tavrinel_desktop_capture_config_screen(0, kTimeBase, handle_);
    border.hide_border = 1;
    EXPECT_EQ(open(border), 5);
}

TEST_F(DesktopOnTheMachine, WindowCaptureIsNotSupportedUnderWine) {
    if (!under_wine()) GTEST_SKIP() << "only wine's answer is known";
    // Wine has no Windows.Graphics.Capture class (wine 8) or a session class whose IsSupported
    // answers false (wine 10), so the support check answers no before anything else is looked at.
    TavrinelDesktopCaptureConfig config = tavrinel_desktop_capture_config_window(GetDesktopWindow(), kTimeBase, handle_);
    EXPECT_EQ(open(config), TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION);
    config.hide_border = 1;
    config.even_size = 1;
    config.capture_cursor = 1;
    config.region_present = 1;
    config.region_width = config.region_height = 2;
    EXPECT_EQ(open(config), TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION);
}

// The process's handles as the system's handle list shows them (SystemHandleInformation): wine 10's
// GetProcessHandleCount answers 0 whatever the process holds.
std::size_t process_handles() {
    struct Entry {
        USHORT process;
        USHORT creator;
        UCHAR type;
        UCHAR attributes;
        USHORT value;
        void* object;
        ACCESS_MASK access;
    };
    struct List {
        ULONG count;
        Entry entries[1];
    };
    constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
    constexpr auto kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<std::uint64_t> buffer(1 << 17);
    NTSTATUS status = 0;
    while ((status = NtQuerySystemInformation(kSystemHandleInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size() * sizeof(buffer[0])), nullptr)) ==
           kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    EXPECT_EQ(status, 0);
    const auto* list = reinterpret_cast<const List*>(buffer.data());
    const auto self = static_cast<USHORT>(GetCurrentProcessId());
    std::size_t mine = 0;
    for (ULONG i = 0; status == 0 && i < list->count; ++i) mine += list->entries[i].process == self ? 1 : 0;
    return mine;
}

// Wine 10 has the capture session class (whose IsSupported answers false), so a window open gets
// as far as the Windows Runtime before it refuses. Its combase leaves a registry key open at every
// activation of a registered class; a refused open asks for none after the first, and leaves the
// thread in the apartment it was in.
TEST_F(DesktopOnTheMachine, RefusedWindowOpensLeaveNoHandleBehind) {
    if (!under_wine()) GTEST_SKIP() << "only wine's answer is known";
    const TavrinelDesktopCaptureConfig config =
        tavrinel_desktop_capture_config_window(GetDesktopWindow(), kTimeBase, handle_);
    ASSERT_EQ(open(config), TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION);
    APTTYPE type_before{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT apartment_before = CoGetApartmentType(&type_before, &qualifier);
    const std::size_t before = process_handles();
    ASSERT_GT(before, 0u);
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(open(config), TAVRINEL_DEVICE_UNSUPPORTED_CONFIGURATION) << "round " << round;
    }
    EXPECT_EQ(process_handles(), before);
    APTTYPE type_after{};
    EXPECT_EQ(CoGetApartmentType(&type_after, &qualifier), apartment_before);
    EXPECT_EQ(type_after, type_before);
}

#endif

}  // namespace

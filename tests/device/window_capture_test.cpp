// Window capture against the scripted window capture system: the whole window, rectangles at the
// origin and with an offset (the ring of copies), windows that change size, the one frame held at
// a time, the border request, failures with chosen codes, close, the window exclusion, and the
// capture classes' factories the process keeps.

#include <functional>
#include <set>
#include <string>
#include <thread>

#include "device/window_capture_support.hpp"
#include "ffi/device_status.hpp"
#include "platform/win32/registry.hpp"
#include "tavrinel/device.h"
#include "window_capture_fixture.hpp"

namespace tavrinel::device::wgc::testing {
namespace {

using Kind = CaptureError::Kind;

TEST_F(WindowCaptureTest, TheWholeWindowGoesOutAsThePoolsOwnTextures) {
    auto session = open(request());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->geometry().width, 16u);
    EXPECT_EQ(session->geometry().height, 12u);
    EXPECT_EQ(session->geometry().time_base.den, 1000u);
    EXPECT_EQ(capture.pool_size().Width, 16);
    EXPECT_EQ(capture.pool_size().Height, 12);
    EXPECT_FALSE(capture.cursor_captured());
    EXPECT_TRUE(capture.border_required()) << "the border was not asked to go";
    EXPECT_FALSE(session->border_hidden());

    auto nothing = session->poll_frame();
    ASSERT_TRUE(nothing.ok());
    EXPECT_FALSE(nothing.value().has_value()) << "nothing presented yet";

    const VideoFrame first = take(*session, 1);
    EXPECT_EQ(first.pts, 0);
    EXPECT_EQ(first.duration, 1);
    EXPECT_EQ(first.width, 16u);
    EXPECT_EQ(first.height, 12u);
    EXPECT_EQ(first.pixel_format, PixelFormat::Bgra);
    EXPECT_EQ(first.gpu()->subresource, 0u);
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(first)), FakeDesktop::image_of(1, 16, 12));

    // One frame at a time: the pool is not touched while the first is held.
    const std::size_t takes = capture.call_count("IDirect3D11CaptureFramePool::TryGetNextFrame");
    EXPECT_EQ(capture.present(window, 2), 1);
    auto second = session->poll_frame();
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind(), Kind::BackendFailure);
    EXPECT_EQ(capture.call_count("IDirect3D11CaptureFramePool::TryGetNextFrame"), takes);
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(first)), FakeDesktop::image_of(1, 16, 12)) << "still valid";

    // Both buffers are in use now (one held, one waiting): a further image is dropped.
    EXPECT_EQ(capture.present(window, 3), 0);
    EXPECT_EQ(capture.dropped_images(), 1);
    ASSERT_TRUE(session->release_frame().ok());
    auto next = session->poll_frame();
    ASSERT_TRUE(next.ok() && next.value());
    EXPECT_EQ(next.value()->pts, 1);
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(*next.value())), FakeDesktop::image_of(2, 16, 12));
    EXPECT_TRUE(session->release_frame().ok());
    EXPECT_TRUE(session->release_frame().ok()) << "releasing with nothing held";
    EXPECT_EQ(desktop.call_count("ID3D11DeviceContext::CopySubresourceRegion"), 0u) << "no copy";
    EXPECT_FALSE(desktop.multithread_protected(device.get()));
}

TEST_F(WindowCaptureTest, AResizedWindowRecreatesThePoolAndTheDescriptionFollows) {
    auto session = open(request());
    ASSERT_TRUE(session);
    capture.resize(window, 20, 14);
    // Taken before the pool knew: the old buffer, with the content clipped to it.
    const VideoFrame stale = take(*session, 4);
    EXPECT_EQ(stale.width, 16u);
    EXPECT_EQ(stale.height, 12u);
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(stale)), FakeDesktop::image_of(4, 16, 12));
    EXPECT_EQ(capture.call_count("IDirect3D11CaptureFramePool::Recreate"), 1u);
    EXPECT_EQ(capture.pool_size().Width, 20);
    EXPECT_EQ(session->geometry().width, 20u);
    EXPECT_EQ(session->geometry().height, 14u);
    ASSERT_TRUE(session->release_frame().ok());

    const VideoFrame resized = take(*session, 5);
    EXPECT_EQ(resized.pts, 1);
    EXPECT_EQ(resized.width, 20u);
    EXPECT_EQ(resized.height, 14u);
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(resized)), FakeDesktop::image_of(5, 20, 14));
    EXPECT_EQ(capture.call_count("IDirect3D11CaptureFramePool::Recreate"), 1u);
    ASSERT_TRUE(session->release_frame().ok());

    // A window of no size gives nothing, and keeps the pool.
    capture.resize(window, 0, 14);
    EXPECT_EQ(capture.present(window, 6), 1);
    auto empty = session->poll_frame();
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty.value().has_value());
    EXPECT_EQ(capture.call_count("IDirect3D11CaptureFramePool::Recreate"), 1u);
}

TEST_F(WindowCaptureTest, EvenSizesRoundTheWindowDown) {
    const HWND odd = capture.add_window(11, 7);
    auto session = open(request(odd), false, true);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->geometry().width, 10u);
    EXPECT_EQ(session->geometry().height, 6u);
    EXPECT_EQ(capture.pool_size().Width, 10);
    EXPECT_EQ(capture.present(odd, 7), 1);
    auto polled = session->poll_frame();
    ASSERT_TRUE(polled.ok() && polled.value());
    EXPECT_EQ(polled.value()->width, 10u);
    EXPECT_EQ(polled.value()->height, 6u);
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(*polled.value())), FakeDesktop::image_of(7, 10, 6));
    EXPECT_EQ(capture.call_count("IDirect3D11CaptureFramePool::Recreate"), 0u) << "11 x 7 rounds to the pool's size";
}

TEST_F(WindowCaptureTest, ARectangleAtTheOriginIsThePoolItself) {
    auto session = open(request_with_region(0, 0, 6, 4));
    ASSERT_TRUE(session);
    EXPECT_EQ(capture.pool_size().Width, 6);
    EXPECT_EQ(capture.pool_size().Height, 4);
    EXPECT_EQ(session->geometry().width, 6u);
    const VideoFrame frame = take(*session, 8);
    EXPECT_EQ(frame.width, 6u);
    EXPECT_EQ(frame.height, 4u);
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(frame)), window_image(8, 0, 0, 6, 4));
    EXPECT_EQ(desktop.call_count("ID3D11DeviceContext::CopySubresourceRegion"), 0u);
}

TEST_F(WindowCaptureTest, ARectangleWithAnOffsetIsCopiedIntoARingOfFourTextures) {
    // 5 x 5 at (3, 2) rounds to 4 x 4; the pool reaches its far corner: 7 x 6.
    auto session = open(request_with_region(3, 2, 5, 5), false, true);
    ASSERT_TRUE(session);
    EXPECT_EQ(capture.pool_size().Width, 7);
    EXPECT_EQ(capture.pool_size().Height, 6);
    EXPECT_EQ(session->geometry().width, 4u);
    EXPECT_EQ(session->geometry().height, 4u);
    EXPECT_TRUE(desktop.multithread_protected(device.get())) << "copies run on the caller's immediate context";

    std::vector<ID3D11Texture2D*> textures;
    for (std::uint32_t seed = 10; seed < 15; ++seed) {
        const VideoFrame frame = take(*session, seed);
        EXPECT_EQ(frame.pts, seed - 10);
        EXPECT_EQ(frame.width, 4u);
        EXPECT_EQ(frame.height, 4u);
        EXPECT_EQ(FakeDesktop::pixels_of(texture_of(frame)), window_image(seed, 3, 2, 4, 4));
        textures.push_back(texture_of(frame));
        ASSERT_TRUE(session->release_frame().ok());
        // The pool's buffer went back at once and was reused; the copy stays.
        EXPECT_EQ(FakeDesktop::pixels_of(texture_of(frame)), window_image(seed, 3, 2, 4, 4));
    }
    EXPECT_EQ(std::set<ID3D11Texture2D*>(textures.begin(), textures.end()).size(), 4u);
    EXPECT_EQ(textures[4], textures[0]) << "the fifth copy goes to the first texture again";
    EXPECT_NE(textures[1], textures[0]);
    EXPECT_EQ(FakeDesktop::pixels_of(textures[3]), window_image(13, 3, 2, 4, 4)) << "untouched by the fifth copy";
    EXPECT_EQ(desktop.live_textures(), 2 + 4) << "two pool buffers, four ring textures made once";
}

TEST_F(WindowCaptureTest, AWindowShrunkBelowTheRectangleAnswersOutOfBoundsUntilItGrowsBack) {
    auto session = open(request_with_region(3, 2, 4, 4));
    ASSERT_TRUE(session);
    capture.resize(window, 6, 12);
    EXPECT_EQ(capture.present(window, 20), 1);
    auto polled = session->poll_frame();
    ASSERT_FALSE(polled.ok());
    EXPECT_EQ(polled.error().kind(), Kind::RegionOutOfBounds);
    EXPECT_EQ(polled.error().region(), (CaptureError::Region{3, 2, 4, 4, 6, 12}));
    EXPECT_EQ(capture.present(window, 21), 1) << "the dropped frame's buffer is free again";
    polled = session->poll_frame();
    ASSERT_FALSE(polled.ok());

    capture.resize(window, 7, 6);  // touches the rectangle's far edges exactly
    const VideoFrame frame = take(*session, 22);
    EXPECT_EQ(frame.pts, 0) << "frames not handed out are not counted";
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(frame)), window_image(22, 3, 2, 4, 4));
}

TEST_F(WindowCaptureTest, OpenChecksAndFailuresAnswerTheirErrorsAndReleaseWhatWasMade) {
    struct Case {
        const char* name;
        std::function<void(DesktopCaptureRequest&, FakeWindowCapture&)> setup;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"a display output", [](auto& r, auto&) { r.target = DeviceSelector{DeviceSelector::Default{}}; },
         Kind::UnsupportedConfiguration},
        {"the further option", [](auto& r, auto&) { r.further_option = true; }, Kind::UnsupportedConfiguration},
        {"no device", [](auto& r, auto&) { r.gpu_device = {}; }, Kind::InvalidInput},
        {"Direct3D 11 without a pointer", [](auto& r, auto&) { r.gpu_device.pointer = nullptr; }, Kind::InvalidInput},
        {"a Direct3D 12 device", [](auto& r, auto&) { r.gpu_device.kind = EncodeDevice::Kind::D3d12; },
         Kind::InvalidInput},
        {"capture not supported", [](auto&, auto& c) { c.set_supported(false); }, Kind::UnsupportedConfiguration},
        {"IsSupported failing",
         [](auto&, auto& c) { c.fail("IGraphicsCaptureSessionStatics::IsSupported", E_FAIL); },
         Kind::UnsupportedConfiguration},
        {"no Windows Runtime device",
         [](auto&, auto& c) { c.fail("CreateDirect3D11DeviceFromDXGIDevice", E_NOINTERFACE); }, Kind::BackendFailure},
        {"no item factory: no capture here (wine 10 has the session class alone)",
         [](auto&, auto& c) {
             c.fail("RoGetActivationFactory Windows.Graphics.Capture.GraphicsCaptureItem", REGDB_E_CLASSNOTREG);
         },
         Kind::UnsupportedConfiguration},
        {"no frame pool factory",
         [](auto&, auto& c) {
             c.fail("RoGetActivationFactory Windows.Graphics.Capture.Direct3D11CaptureFramePool", REGDB_E_CLASSNOTREG);
         },
         Kind::UnsupportedConfiguration},
        {"the window refused",
         [](auto&, auto& c) { c.fail("IGraphicsCaptureItemInterop::CreateForWindow", E_ACCESSDENIED); },
         Kind::AccessDenied},
        {"an unknown window", [](auto& r, auto&) { r.target = reinterpret_cast<HWND>(std::uintptr_t{8}); },
         Kind::AccessDenied},
        {"item size failing", [](auto&, auto& c) { c.fail("IGraphicsCaptureItem::get_Size", E_UNEXPECTED); },
         Kind::BackendFailure},
        {"pool failing",
         [](auto&, auto& c) { c.fail("IDirect3D11CaptureFramePoolStatics2::CreateFreeThreaded", E_OUTOFMEMORY); },
         Kind::BackendFailure},
        {"session failing",
         [](auto&, auto& c) { c.fail("IDirect3D11CaptureFramePool::CreateCaptureSession", E_FAIL); },
         Kind::BackendFailure},
        {"cursor setting refused",
         [](auto&, auto& c) { c.fail("IGraphicsCaptureSession2::put_IsCursorCaptureEnabled", E_NOTIMPL); },
         Kind::UnsupportedConfiguration},
        {"start refused", [](auto&, auto& c) { c.fail("IGraphicsCaptureSession::StartCapture", E_ACCESSDENIED); },
         Kind::AccessDenied},
        {"a rectangle past the window", [](auto& r, auto&) { r.region = {true, 13, 0, 4, 4}; },
         Kind::RegionOutOfBounds},
        {"a rectangle that rounds to nothing", [](auto& r, auto&) { r.region = {true, 0, 0, 1, 4}; },
         Kind::InvalidInput},
    };
    const int apartments = platform::win32::com_initializations_on_this_thread();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowCapture scripted;  // replaces the fixture's system for this case
        const HWND target = scripted.add_window(16, 12);
        DesktopCaptureRequest r = request(target);
        c.setup(r, scripted);
        // The first open may take what the process keeps (the capture classes' factories); every
        // refused open leaves the thread's apartment as it was, and later ones take nothing more.
        int handles = 0;
        for (int round = 0; round < 3; ++round) {
            auto opened = WgcCapture::open(r, false, true);
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().kind(), c.kind);
            EXPECT_EQ(scripted.live_pools(), 0);
            EXPECT_EQ(scripted.live_sessions(), 0);
            EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), apartments);
            EXPECT_EQ(scripted.call_count("IGraphicsCaptureItem::add_Closed"),
                      scripted.call_count("IGraphicsCaptureItem::remove_Closed"))
                << "no handler stays subscribed to the item";
            if (round == 0) handles = scripted.open_handles();
        }
        EXPECT_EQ(scripted.open_handles(), handles) << "round after round";
    }
}

// The caller's device removed under the open: the error carries the device's own removal reason
// and the call, and keeps the BackendFailure the device status table gives a failed open.
TEST_F(WindowCaptureTest, ARemovedDeviceGivesItsRemovalReasonAndStaysABackendFailure) {
    constexpr HRESULT kDeviceHung = hresult_of(0x887A0006u);  // DXGI_ERROR_DEVICE_HUNG
    capture.fail("CreateDirect3D11DeviceFromDXGIDevice", DXGI_ERROR_DEVICE_REMOVED);
    desktop.fail("ID3D11Device::GetDeviceRemovedReason", kDeviceHung);
    auto opened = WgcCapture::open(request(), false, true);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
    EXPECT_EQ(opened.error().native_code(), kDeviceHung);
    EXPECT_EQ(opened.error().step(), "CreateDirect3D11DeviceFromDXGIDevice");
    EXPECT_EQ(ffi::capture_error_status(opened.error()), TAVRINEL_DEVICE_BACKEND_FAILURE);

    // A device that still works gives no reason: the call's own code stays.
    desktop.clear_failure("ID3D11Device::GetDeviceRemovedReason");
    auto again = WgcCapture::open(request(), false, true);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().native_code(), DXGI_ERROR_DEVICE_REMOVED);
}

TEST_F(WindowCaptureTest, AWindowOfNoSizeAfterRoundingFailsAndAFittingRectangleReportsItsSurface) {
    const HWND tiny = capture.add_window(1, 1);
    auto opened = WgcCapture::open(request(tiny), false, true);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
    auto past = WgcCapture::open(request_with_region(13, 0, 4, 4), false, false);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().region(), (CaptureError::Region{13, 0, 4, 4, 16, 12}));
    EXPECT_TRUE(WgcCapture::open(request_with_region(12, 8, 4, 4), false, false).ok()) << "ends at the edge";
}

TEST_F(WindowCaptureTest, PollFailuresAnswerTheirErrorsAndLeaveTheSessionUsable) {
    // Each failing call answers with its own name; a refused TryGetNextFrame is not an empty pool.
    // The caller's device removed under the poll is a lost device (status 9, as a screen capture
    // answers) with the device's own removal reason as the code; any other failure is a backend
    // failure with the call's code.
    constexpr HRESULT kDeviceHung = hresult_of(0x887A0006u);  // DXGI_ERROR_DEVICE_HUNG
    constexpr const char* kTake = "IDirect3D11CaptureFramePool::TryGetNextFrame";
    constexpr const char* kRecreate = "IDirect3D11CaptureFramePool::Recreate";
    struct Case {
        const char* call;
        HRESULT hr;
        Kind kind;
        HRESULT code;
    };
    const Case cases[] = {
        {kTake, DXGI_ERROR_ACCESS_LOST, Kind::BackendFailure, DXGI_ERROR_ACCESS_LOST},
        {"IDirect3D11CaptureFrame::get_ContentSize", DXGI_ERROR_ACCESS_LOST, Kind::BackendFailure,
         DXGI_ERROR_ACCESS_LOST},
        {"IDirect3D11CaptureFrame::get_Surface", DXGI_ERROR_ACCESS_LOST, Kind::BackendFailure, DXGI_ERROR_ACCESS_LOST},
        {"IDirect3DDxgiInterfaceAccess::GetInterface", DXGI_ERROR_ACCESS_LOST, Kind::BackendFailure,
         DXGI_ERROR_ACCESS_LOST},
        {kRecreate, E_OUTOFMEMORY, Kind::BackendFailure, E_OUTOFMEMORY},
        {kTake, DXGI_ERROR_DEVICE_REMOVED, Kind::DeviceLost, kDeviceHung},
        {kRecreate, DXGI_ERROR_DEVICE_REMOVED, Kind::DeviceLost, kDeviceHung},
    };
    desktop.fail("ID3D11Device::GetDeviceRemovedReason", kDeviceHung);  // why the device went, when asked
    auto session = open(request());
    ASSERT_TRUE(session);
    std::uint32_t seed = 30;
    std::int32_t width = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.kind == Kind::DeviceLost ? " (device removed)" : ""));
        const bool recreates = std::string(c.call) == kRecreate;
        if (recreates) capture.resize(window, width += 2, 12);
        capture.fail(c.call, c.hr);
        capture.present(window, seed++);
        auto polled = session->poll_frame();
        ASSERT_FALSE(polled.ok());
        EXPECT_EQ(polled.error().kind(), c.kind);
        EXPECT_EQ(polled.error().native_code(), c.code);
        EXPECT_EQ(polled.error().step(), c.call);
        EXPECT_EQ(ffi::capture_error_status(polled.error()),
                  c.kind == Kind::DeviceLost ? TAVRINEL_DEVICE_DEVICE_LOST : TAVRINEL_DEVICE_BACKEND_FAILURE);
        if (recreates) {
            EXPECT_EQ(session->geometry().width, width - 2u) << "the description keeps the pool's size";
        }
        capture.clear_failure(c.call);
        // What waits in the pool (or the next image) comes out once the call works again.
        capture.present(window, seed++);
        auto recovered = session->poll_frame();
        ASSERT_TRUE(recovered.ok() && recovered.value());
        ASSERT_TRUE(session->release_frame().ok());
        while (session->poll_frame().value().has_value()) ASSERT_TRUE(session->release_frame().ok());
        EXPECT_EQ(session->geometry().width, static_cast<std::uint32_t>(width));
    }
}

TEST_F(WindowCaptureTest, TheRingCannotBeMadeAnswersBackendFailureUntilItCan) {
    auto session = open(request_with_region(2, 2, 4, 4));
    ASSERT_TRUE(session);
    desktop.fail("ID3D11Device::CreateTexture2D", E_OUTOFMEMORY);
    capture.present(window, 40);
    auto polled = session->poll_frame();
    ASSERT_FALSE(polled.ok());
    EXPECT_EQ(polled.error().kind(), Kind::BackendFailure);
    // A removed device is a lost one here too.
    desktop.fail("ID3D11Device::CreateTexture2D", DXGI_ERROR_DEVICE_REMOVED);
    capture.present(window, 40);
    polled = session->poll_frame();
    ASSERT_FALSE(polled.ok());
    EXPECT_EQ(polled.error().kind(), Kind::DeviceLost);
    desktop.clear_failure("ID3D11Device::CreateTexture2D");
    const VideoFrame frame = take(*session, 41);
    EXPECT_EQ(frame.pts, 0);
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(frame)), window_image(41, 2, 2, 4, 4));
}

TEST_F(WindowCaptureTest, TheBorderIsHiddenOnlyWhenTheSystemAllowsItInTime) {
    struct Case {
        const char* name;
        FakeWindowCapture::Access access;
        const char* failing;  // a call that fails, or null
        bool hidden;
    };
    const Case cases[] = {
        {"allowed at once", FakeWindowCapture::Access::Allowed, nullptr, true},
        {"allowed later", FakeWindowCapture::Access::Later, nullptr, true},
        {"denied", FakeWindowCapture::Access::Denied, nullptr, false},
        {"the request fails", FakeWindowCapture::Access::Fails, nullptr, false},
        {"the request never completes", FakeWindowCapture::Access::Never, nullptr, false},
        {"no access request", FakeWindowCapture::Access::Allowed, "IGraphicsCaptureAccessStatics::RequestAccessAsync",
         false},
        {"the border write fails", FakeWindowCapture::Access::Allowed,
         "IGraphicsCaptureSession3::put_IsBorderRequired", false},
        {"the border cannot be read back", FakeWindowCapture::Access::Allowed,
         "IGraphicsCaptureSession3::get_IsBorderRequired", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowCapture scripted;
        const HWND target = scripted.add_window(16, 12);
        scripted.script_access(c.access);
        if (c.failing != nullptr) scripted.fail(c.failing, E_ACCESSDENIED);
        // The stepping clock lets a request that never completes run to the limit at once; one
        // that completes later is waited for in real time well within it.
        tavrinel::testing::TestClock stepping{{.start = std::chrono::nanoseconds(0)}};
        platform::Clock& waits = c.access == FakeWindowCapture::Access::Later ? platform::system_clock() : stepping;
        auto opened = WgcCapture::open(request(target), true, false, {&waits, kBorderRequestLimit});
        ASSERT_TRUE(opened.ok()) << "the border never fails the open";
        EXPECT_EQ(opened.value()->border_hidden(), c.hidden);
        if (c.failing == nullptr || std::string(c.failing) != "IGraphicsCaptureSession3::get_IsBorderRequired") {
            EXPECT_EQ(scripted.border_required(), !c.hidden) << "what the system shows matches the answer";
        }
        EXPECT_EQ(scripted.call_count("IGraphicsCaptureSession::StartCapture"), 1u);
        if (c.access == FakeWindowCapture::Access::Never) {
            EXPECT_EQ(stepping.now(), std::chrono::nanoseconds(kBorderRequestLimit)) << "bounded";
            EXPECT_EQ(scripted.call_count("IAsyncInfo::Cancel"), 1u) << "the abandoned request is cancelled";
        }
        opened.value().reset();
        scripted.settle();
    }
}

TEST_F(WindowCaptureTest, CloseReleasesEverythingAndLaterCallsAnswerSessionClosed) {
    auto session = open(request(), false, false);
    ASSERT_TRUE(session);
    const VideoFrame held = take(*session, 50);
    EXPECT_NE(texture_of(held), nullptr);
    ASSERT_TRUE(session->close().ok());
    EXPECT_EQ(capture.call_count("IClosable::Close (frame pool)"), 1u);
    EXPECT_EQ(capture.live_pools(), 0);
    EXPECT_EQ(capture.live_sessions(), 0);
    EXPECT_EQ(desktop.live_textures(), 0) << "the held frame went with the session";
    EXPECT_TRUE(session->close().ok()) << "a second close";
    EXPECT_EQ(session->release_frame().error().kind(), Kind::SessionClosed);
    EXPECT_EQ(session->poll_frame().error().kind(), Kind::SessionClosed);
    EXPECT_EQ(session->geometry().width, 0u);
    EXPECT_EQ(session->geometry().time_base.den, 30u);
    EXPECT_EQ(session->poll_frame_blocking(0, 0).error().kind(), Kind::SessionClosed);

    // Dropping an open session closes it too.
    auto dropped = open(request());
    ASSERT_TRUE(dropped);
    dropped.reset();
    EXPECT_EQ(capture.live_pools(), 0);
}

TEST_F(WindowCaptureTest, AClosedWindowEndsTheCaptureWithDeviceLostAfterItsLastFrame) {
    auto session = open(request());
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->release_frame().ok());
    EXPECT_EQ(capture.present(window, 60), 1);
    capture.destroy_window(window);
    capture.settle();  // the Closed event has been raised
    EXPECT_EQ(capture.present(window, 61), 0) << "no image comes after the window is gone";
    auto last = session->poll_frame();
    ASSERT_TRUE(last.ok() && last.value().has_value()) << "the frame the pool held still goes out";
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(*last.value())), window_image(60, 0, 0, 16, 12));
    ASSERT_TRUE(session->release_frame().ok());
    EXPECT_EQ(session->poll_frame().error().kind(), Kind::DeviceLost);
    EXPECT_EQ(session->poll_frame_blocking(1, 0).error().kind(), Kind::DeviceLost) << "at once, not at the deadline";
    capture.fail("IDirect3D11CaptureFramePool::TryGetNextFrame", hresult_of(0x80000013u));  // RO_E_CLOSED
    EXPECT_EQ(session->poll_frame().error().kind(), Kind::DeviceLost) << "whatever the pool then answers";
    ASSERT_TRUE(session->close().ok());
    EXPECT_EQ(capture.call_count("IGraphicsCaptureItem::remove_Closed"), 1u);
}

// The capture classes' factories the process keeps are code of the classes' module, which the
// system unloads when the apartment it was loaded in ends. Each row meets the classes first on a
// thread of its own that ends in no apartment; an open on another thread then still reaches the
// classes' module.
TEST_F(WindowCaptureTest, KeptFactoriesOutliveTheApartmentsTheyWereMadeIn) {
    struct Case {
        const char* name;
        std::function<void(FakeWindowCapture&, HWND)> first;
    };
    const std::vector<Case> cases = {
        {"a refused open leaves the apartment it entered",
         [this](FakeWindowCapture& scripted, HWND target) {
             scripted.fail("IGraphicsCaptureItemInterop::CreateForWindow", E_ACCESSDENIED);
             EXPECT_EQ(WgcCapture::open(request(target), false, false).error().kind(), Kind::AccessDenied);
             scripted.clear_failure("IGraphicsCaptureItemInterop::CreateForWindow");
         }},
        {"the support check leaves the apartment it entered",
         [](FakeWindowCapture&, HWND) { EXPECT_TRUE(window_capture_supported()); }},
        {"a session in a single-threaded apartment, which then ends",
         [this](FakeWindowCapture&, HWND target) {
             ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
             EXPECT_TRUE(WgcCapture::open(request(target), false, false).ok());
             CoUninitialize();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowCapture scripted;
        const HWND target = scripted.add_window(16, 12);
        std::thread([&] { c.first(scripted, target); }).join();
        std::thread([&] {
            auto opened = WgcCapture::open(request(target), false, false);
            ASSERT_TRUE(opened.ok()) << opened.error().message();
            opened.value().reset();
            RoUninitialize();  // the session kept the thread in the apartment its open entered
        }).join();
        EXPECT_EQ(scripted.calls_into_unloaded_module(), 0);
    }
}

TEST_F(WindowCaptureTest, OpensOnAThreadThatHasNoApartmentYet) {
    Result<std::unique_ptr<WgcCapture>, CaptureError> opened = Err(CaptureError::no_backend());
    std::thread fresh([&] { opened = WgcCapture::open(request(), false, false, {&clock, kBorderRequestLimit}); });
    fresh.join();
    ASSERT_TRUE(opened.ok()) << opened.error().message();
}

TEST_F(WindowCaptureTest, TheBoxOpensWithoutBorderHidingOrEvenSizes) {
    const HWND odd = capture.add_window(11, 7);
    auto boxed = desktop_capture_box_wgc(request(odd));
    ASSERT_TRUE(boxed.ok());
    EXPECT_EQ(boxed.value()->geometry().width, 11u);
    EXPECT_EQ(capture.call_count("IGraphicsCaptureAccessStatics::RequestAccessAsync"), 0u);
}

TEST_F(WindowCaptureTest, AWindowIsExcludedFromCaptureByItsDisplayAffinity) {
    EXPECT_EQ(set_window_exclude_from_capture(nullptr).error().kind(), Kind::InvalidInput);
    ASSERT_TRUE(set_window_exclude_from_capture(window).ok());
    EXPECT_EQ(capture.affinity(window), 0x11u);
    EXPECT_EQ(set_window_exclude_from_capture(reinterpret_cast<HWND>(std::uintptr_t{8})).error().kind(),
              Kind::BackendFailure);
}

}  // namespace
}  // namespace tavrinel::device::wgc::testing

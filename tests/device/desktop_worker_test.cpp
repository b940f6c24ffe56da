// The shared duplication worker and the screen capture sessions over it, against a scripted
// desktop whose textures keep their pixels: copies checked pixel by pixel, the pool of three and
// the extra texture, access lost, failures and set-up errors.

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "desktop_fixture.hpp"
#include "device/dxgi/display_outputs.hpp"
#include "device/dxgi/dxgi_shared_worker.hpp"
#include "device/dxgi/rotated_copy.hpp"
#include "platform/thread_name.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::device::dxgi::testing {
namespace {

using Capture = std::unique_ptr<DxgiCapture>;

// A failed open is recorded with its message but does not end the test, since a fatal assertion
// cannot be used in a function that returns a value. Callers must check for null before going on.
Capture open_screen(const DesktopCaptureRequest& request, const WorkerEnvironment& environment = {}) {
    auto opened = DxgiCapture::open(request, environment);
    if (!opened.ok()) {
        ADD_FAILURE() << opened.error().message();
        return nullptr;
    }
    return std::move(opened).value();
}

// The pointer is borrowed from the frame and no reference is added. The frame must carry a
// Direct3D 11 texture, as gpu() is dereferenced unchecked.
ID3D11Texture2D* texture_of(const VideoFrame& frame) { return static_cast<ID3D11Texture2D*>(frame.gpu()->pointer); }

using ScreenCapture = DesktopTest;

// Both captures name the same output and device, so they meet at one worker and one duplication.
// Frame numbers, held frames and closing remain separate for each capture.
TEST_F(ScreenCapture, TwoCapturesOfAnOutputShareOneDuplicationAndGetExactCopies) {
    Capture a = open_screen(screen_request(device.get()));
    Capture b = open_screen(screen_request(device.get()));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(desktop.live_duplications(0, 0), 1);
    // The worker's thread and the callers share this device, so its context has to be protected
    // against use from several threads.
    EXPECT_TRUE(desktop.multithread_protected(device.get()));
    // Nothing is published before the first image.
    EXPECT_FALSE(a->poll_frame().value().has_value());
    EXPECT_EQ(a->geometry().width, 8u);
    EXPECT_EQ(a->geometry().height, 4u);
    EXPECT_EQ(a->geometry().time_base, (TimeBase{1, 1000}));
    EXPECT_EQ(a->geometry().codec, Codec::RawVideo);

    desktop.present(0, 0, 1);
    // The frame stays held after take_image, so a release has to come before the next poll.
    const VideoFrame first = take_image(*a, 1);
    EXPECT_EQ(first.pts, 0);
    EXPECT_EQ(first.duration, 1);
    EXPECT_EQ(first.pixel_format, PixelFormat::Bgra);
    EXPECT_EQ(first.gpu()->kind, GpuFrameHandle::kD3d11Texture);
    EXPECT_EQ(first.gpu()->subresource, 0u);
    EXPECT_EQ(take_image(*b, 1).pts, 0) << "each capture numbers its own frames";

    // A second poll while holding fails and keeps the frame.
    EXPECT_EQ(a->poll_frame().error(), CaptureError::backend_failure());
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(first)), FakeDesktop::image_of(1, 8, 4));
    ASSERT_TRUE(a->release_frame().ok());
    ASSERT_TRUE(a->release_frame().ok()) << "releasing without a frame succeeds";
    EXPECT_FALSE(a->poll_frame().value().has_value()) << "the same frame is not handed out twice";

    desktop.present(0, 0, 2);
    EXPECT_EQ(take_image(*a, 2).pts, 1);

    EXPECT_TRUE(a->close().ok());
    EXPECT_EQ(a->close().error(), CaptureError::session_closed());
    EXPECT_EQ(a->poll_frame().error(), CaptureError::session_closed());
    EXPECT_EQ(a->release_frame().error(), CaptureError::session_closed());
    // A closed capture has no geometry left to report and answers with zeros instead of an error.
    EXPECT_EQ(a->geometry().width, 0u);
    EXPECT_EQ(desktop.live_duplications(0, 0), 1) << "b still captures";
    EXPECT_TRUE(b->close().ok());
    EXPECT_EQ(desktop.live_duplications(0, 0), 0) << "the last close joins the worker";
}

TEST_F(ScreenCapture, WorkerThreadIsNamedAndSubscribersAreNumbered) {
    const DeviceId key(DeviceId::Tag::DxgiOutput, "\\\\.\\DISPLAY1");
    std::string thread_name;
    std::mutex mutex;
    WorkerEnvironment environment;
    // The opener runs on the worker's own thread, which is how the test gets at that thread's
    // name. It then makes the usual duplication, so the worker sets up as normal.
    environment.opener = [&](ID3D11Device& d, std::uint32_t index) {
        std::lock_guard lock(mutex);
        thread_name = platform::current_thread_name();
        return duplicate_output(d, index);
    };
    auto first = dxgi_shared_subscribe(key, device.get(), 0, environment);
    auto second = dxgi_shared_subscribe(key, device.get(), 0, environment);
    ASSERT_TRUE(first.ok() && second.ok());
    // The second subscription finds the live worker under the same key and starts no other. Ids
    // count up from 0 within that worker.
    EXPECT_EQ(first.value().worker, second.value().worker);
    EXPECT_EQ(first.value().id, 0u);
    EXPECT_EQ(second.value().id, 1u);
    // The worker describes itself with 1/60, while a capture on top of it reports a time base of
    // its own, 1/1000 in the test above.
    EXPECT_EQ(first.value().description.time_base, (TimeBase{1, 60}));
    {
        std::lock_guard lock(mutex);
        // Linux keeps the first 15 bytes of a thread's name.
        EXPECT_EQ(thread_name, std::string("tavrinel-dxgi-shared").substr(0, 15));
    }
    // Another device on a live worker's output.
    EXPECT_EQ(dxgi_shared_subscribe(key, other_device.get(), 0).error(), CaptureError::invalid_input());
}

TEST_F(ScreenCapture, FramesRotateThroughThreeTexturesAndAnExtraOneWhenAllAreBusy) {
    Capture a = open_screen(screen_request(device.get()));
    Capture b = open_screen(screen_request(device.get()));
    ASSERT_TRUE(a && b);
    // The three textures exist before the first image and belong to the worker: two captures do
    // not make six.
    EXPECT_EQ(desktop.live_textures(), 3);

    desktop.present(0, 0, 1);
    // Images 1 and 2 are held, one by each capture, and image 3 takes the last free texture. Image
    // 4 then finds 1 and 2 held and 3 the latest, so a fourth texture has to be made.
    const VideoFrame held_by_a = take_image(*a, 1);
    desktop.present(0, 0, 2);
    const VideoFrame held_by_b = take_image(*b, 2);
    EXPECT_NE(texture_of(held_by_a), texture_of(held_by_b));
    desktop.present(0, 0, 3);  // the third pool texture
    desktop.present(0, 0, 4);  // the latest and both held: a fourth texture
    ASSERT_TRUE(eventually([&] { return desktop.live_textures() == 4; }));
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(held_by_a)), FakeDesktop::image_of(1, 8, 4))
        << "a held frame is never written";
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(held_by_b)), FakeDesktop::image_of(2, 8, 4));

    ASSERT_TRUE(a->release_frame().ok());
    // The capture gets the latest image, 4, and skips 2 and 3, which came while it was holding 1.
    // This frame sits in the extra texture.
    const VideoFrame extra = take_image(*a, 4);
    ASSERT_TRUE(b->release_frame().ok());
    // Image 5 goes into a pool texture that is free again, so the extra one is no longer the
    // latest. Releasing it below leaves nothing that keeps it.
    desktop.present(0, 0, 5);
    ASSERT_TRUE(a->release_frame().ok());
    // The extra texture goes at the first image that finds it neither latest nor held.
    desktop.present(0, 0, 6);
    ASSERT_TRUE(eventually([&] { return desktop.live_textures() == 3; }));
    take_image(*b, 6);
    (void)extra;
}

TEST_F(ScreenCapture, AccessLostDuplicatesTheOutputAgain) {
    Capture a = open_screen(screen_request(device.get()));
    ASSERT_TRUE(a);
    desktop.present(0, 0, 1);
    take_image(*a, 1);
    ASSERT_TRUE(a->release_frame().ok());
    // The loss is queued ahead of image 2, so that image can arrive only through a new
    // duplication.
    desktop.script_acquire(0, 0, DXGI_ERROR_ACCESS_LOST);
    desktop.present(0, 0, 2);
    // Numbering goes on from the frame before the loss, so the caller sees no break in the pts.
    EXPECT_EQ(take_image(*a, 2).pts, 1);
    // One call at set-up and one after the loss. The old duplication has to be released as well,
    // or two would be alive below.
    EXPECT_EQ(desktop.call_count("IDXGIOutput1::DuplicateOutput"), 2u);
    EXPECT_EQ(desktop.live_duplications(0, 0), 1);
}

TEST_F(ScreenCapture, TheSecureDesktopIsWaitedOutAndCaptureGoesOn) {
    // The worker waits on the test clock, so the 68 seconds of refusals below do not pass in real
    // time.
    Capture a = open_screen(screen_request(device.get()), on_clock);
    ASSERT_TRUE(a);
    desktop.present(0, 0, 1);
    take_image(*a, 1);
    ASSERT_TRUE(a->release_frame().ok());
    // A UAC prompt for a minute, then the desktop coming back.
    const std::chrono::nanoseconds lost_at = clock.now();
    // The refusals last 60 + 3 + 1 + 4 = 68 seconds. All four codes count as passing here, whereas
    // E_ACCESSDENIED during set-up goes straight to the opener.
    desktop.switch_desktop(0, 0,
                           {{E_ACCESSDENIED, std::chrono::seconds(60)},
                            {DXGI_ERROR_UNSUPPORTED, std::chrono::seconds(3)},
                            {DXGI_ERROR_SESSION_DISCONNECTED, std::chrono::seconds(1)},
                            {DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, std::chrono::seconds(4)}});
    // Set-up is the first call, so four calls mean that at least three were made since the desktop
    // switched. No new image has been presented yet, so the poll must find nothing and must not
    // fail.
    ASSERT_TRUE(eventually([&] { return desktop.call_count("IDXGIOutput1::DuplicateOutput") >= 4; }));
    auto meanwhile = a->poll_frame();
    ASSERT_TRUE(meanwhile.ok()) << "the capture waits: " << meanwhile.error().message();
    EXPECT_FALSE(meanwhile.value().has_value());

    desktop.present(0, 0, 2);
    EXPECT_EQ(take_image(*a, 2).pts, 1);
    // Set-up, then one attempt at once and one every interval until the 68 s are over.
    EXPECT_EQ(desktop.call_count("IDXGIOutput1::DuplicateOutput"), 1u + 1u + 68u / 2u);
    EXPECT_GE(clock.now() - lost_at, std::chrono::seconds(68));
    EXPECT_EQ(desktop.live_duplications(0, 0), 1);
}

// The loss keeps the native code and the step of the call that ended the capture.
TEST_F(ScreenCapture, ALostDeviceOrOutputEndsTheCaptureWithDeviceLost) {
    // One way of losing the output. After lose has run, the capture must end with the given code
    // and step; restore undoes it so that the next case starts from a working desktop.
    struct Case {
        const char* name;
        std::function<void(FakeDesktop&)> lose;
        std::function<void(FakeDesktop&)> restore;
        // Empty when no call failed and the worker itself found that it could not go on.
        std::optional<std::int32_t> code;
        std::string_view step;
    };
    // Puts the failure in place first and switches the desktop afterwards, so the worker meets it
    // while duplicating again. The callback is captured by value because the returned function
    // outlives this call.
    const auto switch_with = [](std::function<void(FakeDesktop&)> before) {
        return [before](FakeDesktop& d) {
            before(d);
            d.switch_desktop(0, 0, {});
        };
    };
    // In "mode changed" the new duplication succeeds but reports 16 x 8 instead of 8 x 4, so there
    // is a step and no native code. In "acquire failing for good" the error stays in force; a
    // single E_FAIL is ridden out, as a later test shows.
    const std::vector<Case> cases = {
        {"device removed while acquiring", [](FakeDesktop& d) { d.script_acquire(0, 0, DXGI_ERROR_DEVICE_REMOVED); },
         [](FakeDesktop&) {}, DXGI_ERROR_DEVICE_REMOVED, "IDXGIOutputDuplication::AcquireNextFrame"},
        {"device reset while duplicating again",
         switch_with([](FakeDesktop& d) { d.fail("IDXGIOutput1::DuplicateOutput", DXGI_ERROR_DEVICE_RESET); }),
         [](FakeDesktop& d) { d.clear_failure("IDXGIOutput1::DuplicateOutput"); }, DXGI_ERROR_DEVICE_RESET,
         "IDXGIOutput1::DuplicateOutput"},
        {"output gone", switch_with([](FakeDesktop& d) { d.fail("IDXGIAdapter::EnumOutputs", DXGI_ERROR_NOT_FOUND); }),
         [](FakeDesktop& d) { d.clear_failure("IDXGIAdapter::EnumOutputs"); }, DXGI_ERROR_NOT_FOUND,
         "IDXGIAdapter::EnumOutputs"},
        {"mode changed", switch_with([](FakeDesktop& d) { d.set_mode(0, 0, 16, 8); }),
         [](FakeDesktop& d) { d.set_mode(0, 0, 8, 4); }, std::nullopt, "IDXGIOutputDuplication::GetDesc"},
        {"duplication refused for good",
         switch_with([](FakeDesktop& d) { d.fail("IDXGIOutput1::DuplicateOutput", E_OUTOFMEMORY); }),
         [](FakeDesktop& d) { d.clear_failure("IDXGIOutput1::DuplicateOutput"); }, E_OUTOFMEMORY,
         "IDXGIOutput1::DuplicateOutput"},
        {"acquire failing for good",
         [](FakeDesktop& d) { d.fail("IDXGIOutputDuplication::AcquireNextFrame", E_FAIL); },
         [](FakeDesktop& d) { d.clear_failure("IDXGIOutputDuplication::AcquireNextFrame"); }, E_FAIL,
         "IDXGIOutputDuplication::AcquireNextFrame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture a = open_screen(screen_request(device.get()), on_clock);
        ASSERT_TRUE(a);
        desktop.present(0, 0, 1);
        take_image(*a, 1);
        c.lose(desktop);
        // The frame taken before the loss is still held; once released, the loss is reported.
        ASSERT_TRUE(a->release_frame().ok());
        auto polled = a->poll_frame_blocking(5, 0);
        ASSERT_FALSE(polled.ok());
        EXPECT_EQ(polled.error(), CaptureError::device_lost());
        EXPECT_EQ(polled.error().native_code(), c.code);
        EXPECT_EQ(polled.error().step(), c.step);
        // Restored before the open below, so that the refusal there comes from the ended worker
        // and not from the injected failure.
        c.restore(desktop);
        // The ended worker takes no subscriber until its captures are closed.
        EXPECT_EQ(DxgiCapture::open(screen_request(device.get())).error(), CaptureError::backend_failure());
        EXPECT_TRUE(a->close().ok());
        Capture again = open_screen(screen_request(device.get()));
        ASSERT_TRUE(again);
        desktop.present(0, 0, 2);
        // A new capture on a new worker numbers its frames from 0 again.
        EXPECT_EQ(take_image(*again, 2).pts, 0);
    }
}

TEST_F(ScreenCapture, AnUpdateOfThePointerAloneIsNoNewFrame) {
    Capture a = open_screen(screen_request(device.get()));
    ASSERT_TRUE(a);
    desktop.present(0, 0, 1);
    take_image(*a, 1);
    ASSERT_TRUE(a->release_frame().ok());
    desktop.move_pointer(0, 0);
    desktop.script_acquire(0, 0, DXGI_ERROR_WAIT_TIMEOUT);  // taken only after the pointer update
    // The timeout stands behind the pointer update, so once it is consumed the worker has dealt
    // with the update. Without this wait the poll could run too early and find nothing for the
    // wrong reason.
    ASSERT_TRUE(desktop.wait_until_consumed(0, 0, std::chrono::seconds(5)));
    auto polled = a->poll_frame();
    ASSERT_TRUE(polled.ok());
    EXPECT_FALSE(polled.value().has_value());
    desktop.present(0, 0, 2);
    // The pointer update used up no frame number: image 2 directly follows image 1.
    EXPECT_EQ(take_image(*a, 2).pts, 1);
}

TEST(RotatedOutput, TheImageIsTurnedAsTheOutputShowsIt) {
    // A 3 x 2 image, rows 16 bytes apart: a b c / d e f.
    const std::uint32_t a = 0xA, b = 0xB, c = 0xC, d = 0xD, e = 0xE, f = 0xF;
    // Each row has 12 bytes of pixels and 4 of 0xCD padding. Code that took the rows as tightly
    // packed would bring 0xCDCDCDCD into the result.
    std::vector<std::uint8_t> image(16 * 2, 0xCD);
    const std::uint32_t rows[2][3] = {{a, b, c}, {d, e, f}};
    for (int y = 0; y < 2; ++y) std::memcpy(image.data() + y * 16, rows[y], 12);
    struct Case {
        DXGI_MODE_ROTATION rotation;
        ShownSize size;
        std::vector<std::uint32_t> shown;
    };
    // Pixels are listed row by row in the shown size. For ROTATE90 the shown pixel (x, y) is the
    // source pixel (y, 1 - x): (0, 0) takes d and (1, 0) takes a. For ROTATE270 it is (2 - y, x):
    // (0, 0) takes c and (1, 0) takes f.
    const Case cases[] = {
        {DXGI_MODE_ROTATION_IDENTITY, {3, 2}, {a, b, c, d, e, f}},
        {DXGI_MODE_ROTATION_ROTATE90, {2, 3}, {d, a, e, b, f, c}},  // the top row becomes the right column
        {DXGI_MODE_ROTATION_ROTATE180, {3, 2}, {f, e, d, c, b, a}},
        {DXGI_MODE_ROTATION_ROTATE270, {2, 3}, {c, f, b, e, a, d}},  // the top row becomes the left column
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(static_cast<int>(t.rotation));
        const ShownSize size = shown_size(3, 2, t.rotation);
        EXPECT_EQ(size.width, t.size.width);
        EXPECT_EQ(size.height, t.size.height);
        // Unlike the source, the turned image has no padding, so six pixels hold it in either
        // shape.
        std::vector<std::uint32_t> shown(6);
        turn_pixels(image.data(), 16, 3, 2, t.rotation, shown.data());
        EXPECT_EQ(shown, t.shown);
    }
}

TEST(RotatedOutput, FramesAreTurnedAndTheDescriptionHasTheShownSize) {
    for (DXGI_MODE_ROTATION rotation : {DXGI_MODE_ROTATION_ROTATE90, DXGI_MODE_ROTATION_ROTATE180}) {
        SCOPED_TRACE(static_cast<int>(rotation));
        // An 8 x 4 mode, shown 4 x 8 when turned a quarter.
        FakeDesktop desktop({{{{u"\\\\.\\ROTATED", 8, 4, false, rotation}}}});
        platform::ComPtr<ID3D11Device> device = desktop.create_device(0);
        // The quarter turn gives 4 x 8 and the half turn keeps 8 x 4, so a size that was swapped
        // for both, or for neither, is caught.
        const ShownSize shown = shown_size(8, 4, rotation);
        {
            // The block ends the capture and its frame before the device is reset. Only then can
            // the count of live objects below come down to zero.
            Capture a = open_screen(screen_request(device.get()));
            ASSERT_TRUE(a);
            EXPECT_EQ(a->geometry().width, shown.width);
            EXPECT_EQ(a->geometry().height, shown.height);
            desktop.present(0, 0, 5);
            auto polled = a->poll_frame_blocking(5, 0);
            ASSERT_TRUE(polled.ok()) << polled.error().message();
            EXPECT_EQ(polled.value().width, shown.width);
            EXPECT_EQ(polled.value().height, shown.height);
            const std::vector<std::uint32_t> image = FakeDesktop::image_of(5, 8, 4);
            std::vector<std::uint32_t> expected(32);
            // The source rows are those of the unrotated mode, 8 pixels of 4 bytes, whatever the
            // turn.
            turn_pixels(reinterpret_cast<const std::uint8_t*>(image.data()), 8 * 4, 8, 4, rotation, expected.data());
            EXPECT_EQ(FakeDesktop::pixels_of(texture_of(polled.value())), expected);
        }
        device.reset();
        EXPECT_EQ(desktop.bad_copies(), 0);
        EXPECT_EQ(fakes::live_objects(), 0);
    }
}

TEST_F(ScreenCapture, AFailingAcquirePausesAboutOneFrameBeforeTheNext) {
    // Sleeps are recorded; each lasts a millisecond of real time so the test stays quick.
    tavrinel::testing::TestClock recording{{.pause = std::chrono::milliseconds(1)}};
    WorkerEnvironment environment;
    environment.clock = &recording;
    Capture a = open_screen(screen_request(device.get()), environment);
    ASSERT_TRUE(a);
    // Timeouts wait inside the acquire: no extra pause.
    ASSERT_TRUE(eventually([&] { return desktop.call_count("IDXGIOutputDuplication::AcquireNextFrame") >= 3; }));
    EXPECT_TRUE(recording.sleeps().empty());
    // Two failures in a row are queued before the image, so the worker has to get past both to
    // reach it.
    desktop.script_acquire(0, 0, E_FAIL);
    desktop.script_acquire(0, 0, DXGI_ERROR_INVALID_CALL);
    desktop.present(0, 0, 7);
    take_image(*a, 7);
    const auto sleeps = recording.sleeps();
    // One pause for each failed acquire and none for timeouts or the image. The 16 ms are close to
    // one frame at 60 per second (16.7 ms) and keep a failing call from spinning.
    ASSERT_EQ(sleeps.size(), 2u);
    for (auto pause : sleeps) EXPECT_EQ(pause, std::chrono::milliseconds(16));
}

TEST_F(ScreenCapture, AnAcquireWithoutResourceIsReleasedAndCaptureGoesOn) {
    Capture a = open_screen(screen_request(device.get()));
    ASSERT_TRUE(a);
    // A success without a resource still counts as an acquired frame. It has to be released, or
    // the next acquire would be refused and image 3 would not arrive.
    desktop.script_acquire(0, 0, S_OK);
    desktop.present(0, 0, 3);
    // The empty acquire was not published and took no number, so image 3 is frame 0.
    EXPECT_EQ(take_image(*a, 3).pts, 0);
}

TEST_F(ScreenCapture, DroppingACaptureUnsubscribesIt) {
    const DeviceId key(DeviceId::Tag::DxgiOutput, "\\\\.\\DISPLAY1");
    // A second subscription, made directly, keeps the worker running after the capture is gone, so
    // that its subscriber list can still be inspected.
    auto kept = dxgi_shared_subscribe(key, device.get(), 0);
    ASSERT_TRUE(kept.ok());
    Capture a = open_screen(screen_request(device.get()));
    ASSERT_TRUE(a);
    desktop.present(0, 0, 1);
    take_image(*a, 1);
    SubscriberList& list = kept.value().worker->subscribers();
    a.reset();
    // The worker removes the entry on its own thread some time after the capture is destroyed, so
    // the list is checked repeatedly, under its mutex.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(list.mutex);
        return list.entries.size() == 1;
    }));
    // No capture object stands behind this subscription, so nothing ends it by itself; the command
    // is sent by hand.
    ASSERT_TRUE(kept.value().worker->send(UnsubscribeCommand{kept.value().id}));
}

TEST_F(ScreenCapture, AnOpenWaitsForTheClosingWorkerOfItsOutputInsteadOfDuplicatingItTwice) {
    // The worker waits out its acquires (nothing is presented), so a closing worker holds the
    // duplication for up to one acquire after its last capture went.
    for (int round = 0; round < 10; ++round) {
        Capture closing = open_screen(screen_request(device.get()));
        ASSERT_TRUE(closing);
        std::thread closer([&] { closing.reset(); });
        // The short wait lets the other thread begin closing, so that the open below tends to land
        // in the middle of it. The timing varies, which is why there are ten rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto reopened = DxgiCapture::open(screen_request(device.get()));
        // Joined before the assertion: a fatal failure leaves the function, and destroying a
        // thread that is still joinable ends the whole program.
        closer.join();
        ASSERT_TRUE(reopened.ok()) << reopened.error().message();
    }
}

TEST_F(ScreenCapture, SetUpFailuresReachTheOpenerAndLeaveNoWorker) {
    struct Case {
        const char* call;
        HRESULT hr;
        CaptureError expected;
    };
    // The calls fail at different points of the set-up, after different things have been made.
    // Only the refused duplication keeps an error of its own; the others become a backend failure.
    const std::vector<Case> cases = {
        {"IDXGIOutput1::DuplicateOutput", E_ACCESSDENIED, CaptureError::access_denied()},
        {"ID3D11Device::CreateTexture2D", E_OUTOFMEMORY, CaptureError::backend_failure()},
        {"IDXGIDevice::GetAdapter", E_FAIL, CaptureError::backend_failure()},
        {"IDXGIOutput::GetDesc", E_FAIL, CaptureError::backend_failure()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The failure stays in force until clear_failure, so a second try within the set-up would
        // not get past it.
        desktop.fail(c.call, c.hr);
        auto opened = DxgiCapture::open(screen_request(device.get()));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), c.expected);
        EXPECT_EQ(desktop.live_duplications(0, 0), 0);
        EXPECT_EQ(desktop.live_textures(), 0);
        desktop.clear_failure(c.call);
        // The opened capture is a temporary and closes at the end of this statement, so the next
        // case again starts without a worker.
        EXPECT_TRUE(DxgiCapture::open(screen_request(device.get())).ok()) << "the next open starts a worker";
    }
}

TEST_F(ScreenCapture, RequestsAndSelectors) {
    // Each call starts from a fresh request that would succeed, so an error can come only from the
    // one field that was changed.
    const auto with = [&](auto change) {
        DesktopCaptureRequest request = screen_request(device.get());
        change(request);
        return DxgiCapture::open(request);
    };
    // Options and kinds of target this capture does not offer are an unsupported configuration. A
    // wrong device, or an output the device's adapter does not have, is invalid input.
    EXPECT_EQ(with([](auto& r) { r.region.present = true; }).error(), CaptureError::unsupported_configuration());
    EXPECT_EQ(with([](auto& r) { r.capture_cursor = true; }).error(), CaptureError::unsupported_configuration());
    EXPECT_EQ(with([](auto& r) { r.further_option = true; }).error(), CaptureError::unsupported_configuration());
    EXPECT_EQ(with([](auto& r) { r.target = HWND(nullptr); }).error(), CaptureError::unsupported_configuration());
    EXPECT_EQ(with([](auto& r) { r.gpu_device.kind = EncodeDevice::Kind::D3d12; }).error(),
              CaptureError::invalid_input());
    EXPECT_EQ(with([](auto& r) { r.gpu_device.pointer = nullptr; }).error(), CaptureError::invalid_input());
    EXPECT_EQ(with([](auto& r) { r.target = DeviceSelector{DeviceId(DeviceId::Tag::Wasapi, "x")}; }).error(),
              CaptureError::unsupported_configuration());
    EXPECT_EQ(with([](auto& r) {
                  r.target = DeviceSelector{DeviceId(DeviceId::Tag::DxgiOutput, "\\\\.\\DISPLAY3")};
              }).error(),
              CaptureError::invalid_input())
        << "an output of another adapter";

    auto second = with([](auto& r) { r.target = DeviceSelector{DeviceId(DeviceId::Tag::DxgiOutput, "\\\\.\\DISPLAY2")}; });
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value()->geometry().width, 6u);
    // The listed name is "\\.\DISPLAY2", so the lookup by name accepts a part of it and ignores
    // case.
    auto by_name = with([](auto& r) { r.target = DeviceSelector{DeviceSelector::FriendlyName{"display2"}}; });
    ASSERT_TRUE(by_name.ok());
    EXPECT_EQ(by_name.value()->geometry().height, 2u);
    // The captures opened by id and by name are both still alive, and they share the one
    // duplication of output 1.
    EXPECT_EQ(desktop.live_duplications(0, 1), 1);
}

// The box is a shared-mode screen session behind the capture interface: same checks, same frames.
TEST_F(ScreenCapture, TheBoxIsAScreenSessionOnTheSharedWorker) {
    DesktopCaptureRequest cursor = screen_request(device.get());
    cursor.capture_cursor = true;
    // The box applies the same request checks as a plain open, so bad requests fail here before
    // any session exists.
    EXPECT_EQ(desktop_capture_box_dxgi(cursor).error(), CaptureError::unsupported_configuration());
    EXPECT_EQ(desktop_capture_box_dxgi(screen_request(nullptr)).error(), CaptureError::invalid_input());

    auto boxed = desktop_capture_box_dxgi(screen_request(device.get()));
    ASSERT_TRUE(boxed.ok()) << boxed.error().message();
    Capture plain = open_screen(screen_request(device.get()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(desktop.live_duplications(0, 0), 1) << "both subscribe to one worker";
    VideoCaptureSource& source = *boxed.value();
    EXPECT_EQ(source.geometry().width, 8u);
    EXPECT_EQ(source.geometry().time_base, (TimeBase{1, 1000}));
    desktop.present(0, 0, 1);
    const VideoFrame frame = take_image(source, 1);
    EXPECT_EQ(frame.pts, 0);
    EXPECT_EQ(frame.pixel_format, PixelFormat::Bgra);
    ASSERT_TRUE(source.release_frame().ok());
    ASSERT_TRUE(source.close().ok());
    EXPECT_EQ(source.close().error(), CaptureError::session_closed());
    // The plain capture is still subscribed, so closing the box must leave the duplication alone.
    // It goes with the second close below.
    EXPECT_EQ(desktop.live_duplications(0, 0), 1);
    ASSERT_TRUE(plain->close().ok());
    EXPECT_EQ(desktop.live_duplications(0, 0), 0);
}

// The index runs on from one adapter to the next: DISPLAY3 belongs to another adapter than the
// first two and still gets 2. Only the very first output is the default.
TEST_F(ScreenCapture, DisplayOutputsAreNumberedAcrossAdapters) {
    auto listed = list_display_outputs();
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 3u);
    const char* names[] = {"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2", "\\\\.\\DISPLAY3"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const DeviceInfo& info = listed.value()[i];
        EXPECT_EQ(info.index, i);
        EXPECT_EQ(info.name, names[i]);
        EXPECT_EQ(info.id, DeviceId(DeviceId::Tag::DxgiOutput, names[i]));
        EXPECT_EQ(info.is_default, i == 0);
        EXPECT_EQ(info.kind, DeviceKind::Monitor);
    }
}

TEST(DisplayOutputList, OutputsWithoutDescriptionGetNoIndexAndNamesStopAtTheirNul) {
    // DXGI's name field holds 32 characters, so this name fills it and leaves no room for a NUL.
    // Reading has to stop at the end of the field.
    std::u16string full(32, u'A');
    FakeDesktop desktop({{{{u"first", 4, 4, true}, {full, 4, 4}}}, {{{u"third", 2, 2}}}});
    auto listed = list_display_outputs();
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value().size(), 2u);
    EXPECT_EQ(listed.value()[0].name, std::string(32, 'A'));
    EXPECT_EQ(listed.value()[1].name, "third");
    // The output without a description is left out and uses up no index, so "third" gets 1 and not
    // 2, although it is on another adapter.
    EXPECT_EQ(listed.value()[1].index, 1u);
}

TEST(DisplayOutputList, WithoutDxgiTheListIsABackendFailure) {
    // With the registry reset and no FakeDesktop built, no DXGI is found. That is reported as an
    // error and not as an empty list.
    platform::win32::reset_registry();
    EXPECT_EQ(list_display_outputs().error(), CaptureError::backend_failure());
}

// An exclusive session is polled by the test itself and hands out the image it acquired, so the
// duplication's own frame stays taken until release_frame.
TEST_F(ScreenCapture, ExclusiveCaptureHandsOutTheDesktopImageUntilReleased) {
    DesktopCaptureRequest request = screen_request(device.get());
    request.exclusive = true;
    Capture a = open_screen(request);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->poll_frame().value().has_value()) << "a timeout is nothing";
    desktop.present(0, 0, 9);
    std::optional<VideoFrame> frame;
    // Polling stops at the first frame. One more poll would fail, as the check below shows,
    // because the frame is still held.
    ASSERT_TRUE(eventually([&] {
        frame = a->poll_frame().value();
        return frame.has_value();
    }));
    EXPECT_EQ(FakeDesktop::pixels_of(texture_of(*frame)), FakeDesktop::image_of(9, 8, 4));
    EXPECT_EQ(a->poll_frame().error(), CaptureError::backend_failure());
    EXPECT_TRUE(a->release_frame().ok());
    // The earlier polls that timed out acquired nothing, so they must not release anything either:
    // one image, one ReleaseFrame.
    EXPECT_EQ(desktop.call_count("IDXGIOutputDuplication::ReleaseFrame"), 1u);
    EXPECT_TRUE(a->close().ok());
    EXPECT_EQ(desktop.live_duplications(0, 0), 0);
}

}  // namespace
}  // namespace tavrinel::device::dxgi::testing

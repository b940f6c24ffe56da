// Opens whose worker starts and then fails (system loopback, camera, screen), followed by opens
// that start a worker, round after round. The stand-in makes every worker leave its apartment
// late, so a worker that an open left to end by itself would still be ending when the open has
// answered and the next worker starts. Each failed open must have ended its worker before it
// answers: no worker is in an apartment then, and nothing it held is left. The test build runs it
// under AddressSanitizer; scripts/test.sh also runs it under ThreadSanitizer (label tsan).
// TAVRINEL_WORKER_ROUNDS sets the number of rounds (by default 200).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "device/camera/camera_capture.hpp"
#include "device/dxgi/dxgi_capture.hpp"
#include "device/wasapi/audio_capture.hpp"
#include "fakes/fake_audio.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_desktop.hpp"
#include "fakes/fake_machine.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::device {
namespace {

using platform::win32::Registry;
using platform::win32::install_hook;

constexpr char16_t kSpeakers[] = u"{0.0.0.00000000}.{spk}";
constexpr char16_t kMicrophone[] = u"{0.0.1.00000000}.{mic}";
// How late a thread leaves its apartment.
constexpr auto kLateness = std::chrono::microseconds(300);

int rounds() {
    const char* text = std::getenv("TAVRINEL_WORKER_ROUNDS");
    return text != nullptr ? std::atoi(text) : 200;
}

class WorkerStarts : public ::testing::Test {
protected:
    void SetUp() override {
        // The device is made before the machine takes over the stand-in's registry; screen
        // captures reach DXGI through it alone.
        device = desktop.create_device(0);
        machine = std::make_unique<fakes::FakeMachine>();
        // Speakers without a stream (their loopback cannot be activated), a microphone with one,
        // and Media Foundation without cameras.
        machine->install_audio({{kSpeakers, u"Speakers", std::nullopt}}, 0, {{kMicrophone, u"Microphone", std::nullopt}},
                               0);
        machine->install_cameras({});
        audio = std::make_unique<fakes::FakeAudio>(*machine);
        audio->script(kMicrophone)->mix_format = fakes::float_mix_format(2, 48000);
        hooks.push_back(install_hook<&Registry::mf_startup>([](ULONG, DWORD) -> HRESULT { return S_OK; }));
        hooks.push_back(install_hook<&Registry::co_initialize_ex>([this](DWORD) -> HRESULT {
            apartments.fetch_add(1);
            return S_OK;
        }));
        hooks.push_back(install_hook<&Registry::co_uninitialize>([this] {
            std::this_thread::sleep_for(kLateness);
            apartments.fetch_sub(1);
        }));
    }
    void TearDown() override {
        audio.reset();
        machine.reset();
        device.reset();
        EXPECT_EQ(fakes::live_objects(), 0);
    }

    // What an open that failed must have left: no worker in an apartment, nothing it held.
    void expect_worker_ended(const char* open) {
        EXPECT_EQ(apartments.load(), 0) << open << ": its worker is still ending";
        EXPECT_EQ(fakes::live_objects(), baseline_objects) << open << ": its worker still holds objects";
    }

    fakes::FakeDesktop desktop{{{{{u"\\\\.\\DISPLAY1", 8, 4}}}}};
    platform::ComPtr<ID3D11Device> device;
    std::unique_ptr<fakes::FakeMachine> machine;
    std::unique_ptr<fakes::FakeAudio> audio;
    std::atomic<int> apartments{0};
    int baseline_objects = 0;
    // The late apartments, over the machine's.
    std::vector<platform::win32::HookToken> hooks;
};

TEST_F(WorkerStarts, FailedOpensEndTheirWorkersBeforeTheNextStarts) {
    const TimeBase audio_time_base{1, 48000};
    DesktopCaptureRequest screen;
    screen.gpu_device = {EncodeDevice::Kind::D3d11, device.get()};
    screen.target = DeviceSelector{DeviceSelector::Default{}};
    screen.time_base = {1, 60};
    // The device and what it made for the screen before the loop are not the workers'.
    baseline_objects = fakes::live_objects();

    const int count = rounds();
    for (int round = 0; round < count; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto loopback = wasapi::desktop_audio_capture_open(DeviceSelector{DeviceSelector::Default{}},
                                                           audio_time_base, SampleFormat::F32);
        ASSERT_EQ(loopback.error(), CaptureError::backend_failure());
        expect_worker_ended("system loopback");

        auto camera = camera::camera_open_from_config(0, TimeBase{1, 30});
        ASSERT_EQ(camera.error(), CaptureError::invalid_input());
        expect_worker_ended("camera");

        // Every other round the screen cannot be duplicated; in the others its worker runs.
        const bool refused = round % 2 == 0;
        if (refused) desktop.fail("IDXGIOutput1::DuplicateOutput", E_NOTIMPL);
        auto opened = dxgi::DxgiCapture::open(screen);
        if (refused) {
            ASSERT_EQ(opened.error(), CaptureError::access_denied());
            expect_worker_ended("screen");
            desktop.clear_failure("IDXGIOutput1::DuplicateOutput");
        } else {
            ASSERT_TRUE(opened.ok()) << opened.error().message();
        }

        auto microphone = wasapi::microphone_capture_open(DeviceSelector{DeviceSelector::Default{}}, audio_time_base,
                                                          SampleFormat::F32);
        ASSERT_TRUE(microphone.ok()) << microphone.error().message();
        EXPECT_TRUE(microphone.value()->close().ok());
        if (opened.ok()) {
            EXPECT_TRUE(opened.value()->close().ok());
        }
        expect_worker_ended("closing");
    }
}

}  // namespace
}  // namespace tavrinel::device

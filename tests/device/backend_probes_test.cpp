// The device list dispatcher and the backend probes against a scripted machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/backend_probes.hpp"
#include "device/dxgi/display_outputs.hpp"
#include "device/device_lists.hpp"
#include "device/wasapi/audio_endpoint_list.hpp"
#include "fakes/fake_audio.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_desktop.hpp"
#include "fakes/fake_machine.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::device {
namespace {

using fakes::FakeAudio;
using fakes::FakeMachine;

// Checks how a numeric device kind is routed to a device list or a backend probe, and what each
// answers as the scripted machine changes. The fixture installs one speaker and one microphone,
// and the tests then alter the machine or the microphone's script between probes. Results are
// checked through return values, the machine's call log and the state left in the script. Several
// tests depend on order: they probe before anything is installed, or read the log before a later
// call adds to it. The screen test uses its own scripted desktop and not the fixture.
constexpr char16_t kSpeakers[] = u"{0.0.0.00000000}.{spk}";
constexpr char16_t kMicrophone[] = u"{0.0.1.00000000}.{mic}";

class ProbesTest : public ::testing::Test {
protected:
    // Passing false keeps the microphone in the capture list but leaves that direction without a
    // default endpoint, which is a different case from having no endpoints.
    void install(bool default_microphone = true) {
        machine.install_audio({{kSpeakers, u"Speakers", std::nullopt}}, 0, {{kMicrophone, u"Microphone", std::nullopt}},
                              default_microphone ? std::optional<std::size_t>(0) : std::nullopt);
        microphone = audio.script(kMicrophone);
        // Two channels of float samples at 48000 Hz is the format the microphone probe accepts; a
        // later test swaps it for 16-bit PCM to be turned down.
        microphone->mix_format = fakes::float_mix_format(2, 48000);
    }
    bool called(const std::string& call) const {
        const auto calls = machine.calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    void TearDown() override { EXPECT_EQ(fakes::live_objects(), 0) << "every COM object is released"; }

    FakeMachine machine;
    // Declared after machine because it is constructed from it; members are destroyed in reverse
    // order, so the machine outlives it.
    FakeAudio audio{machine};
    // Null until install runs. The tests keep this pointer to change the microphone's behaviour
    // between probes and to see what a probe did to it.
    std::shared_ptr<fakes::FakeAudioScript> microphone;
};

TEST_F(ProbesTest, ListsDispatchByKindAndKindsWithoutAListTouchNothing) {
    install();
    // An empty camera set lets kind 2 succeed with an empty list at the end of the test.
    machine.install_cameras({});
    for (std::uint32_t kind : {1u, 5u, 6u, 255u}) {
        EXPECT_EQ(list_devices(kind).error(), CaptureError::unsupported_configuration()) << kind;
    }
    // Has to come before the lists below, because those do call into the machine and would fill
    // the log.
    EXPECT_TRUE(machine.calls().empty());
    EXPECT_EQ(list_devices(3).value(), wasapi::list_audio_endpoints(eCapture, DeviceKind::AudioInput).value());
    EXPECT_EQ(list_devices(4).value(), wasapi::list_audio_endpoints(eRender, DeviceKind::AudioOutput).value());
    ASSERT_EQ(list_devices(4).value().size(), 1u);
    EXPECT_EQ(list_devices(4).value()[0].kind, DeviceKind::AudioOutput);
    EXPECT_TRUE(list_devices(2).value().empty());
}

TEST_F(ProbesTest, PresenceOfEachKind) {
    // Kind 2 answers 0 without a single call to the machine, so this is checked while the log is
    // still empty.
    EXPECT_EQ(probe_capture_backends(2), 0);
    EXPECT_TRUE(machine.calls().empty()) << "cameras are not probed";
    EXPECT_EQ(probe_capture_backends(1), 1) << "no window capture without the Windows Runtime";
    EXPECT_EQ(probe_capture_backends(3), 2) << "no audio service";
    EXPECT_EQ(probe_capture_backends(5), 1) << "no process-loopback activation";

    // Only a speaker is installed, so render answers 255 while capture still answers 2, the same
    // as with no audio service.
    machine.install_audio({{kSpeakers, u"Speakers", std::nullopt}}, 0, {}, std::nullopt);
    EXPECT_EQ(probe_capture_backends(4), 255);
    EXPECT_EQ(probe_capture_backends(3), 2);
    EXPECT_EQ(probe_audio_endpoints(eRender), 255);

    // The activation completes with a failure code, yet the probe answers 255 because it only
    // looks at whether the activation could be started.
    audio.install_process_loopback(FakeAudio::Completion::Completes, hresult_of(0x80070002u), nullptr);
    EXPECT_EQ(probe_capture_backends(5), 255) << "started, whatever the activation ends with";
    const auto call = audio.last_activation();
    // Stops the test here if no activation was recorded, since the next lines dereference it.
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->params.ProcessLoopbackParams.ProcessLoopbackMode, PROCESS_LOOPBACK_MODE_INCLUDE_TARGET_PROCESS_TREE);
    EXPECT_NE(call->params.ProcessLoopbackParams.TargetProcessId, 0u);
    // The probe does not wait for the completion, which lets go of the operation when it is done.
    audio.finish_completions();

    // Render answered 255 a few lines up on the same machine, so the change to 2 comes from the
    // failing count alone.
    machine.fail("IMMDeviceCollection::GetCount", E_FAIL);
    EXPECT_EQ(probe_audio_endpoints(eRender), 2);
}

TEST_F(ProbesTest, AudioProbesLeaveNoApartmentBehind) {
    install();
    EXPECT_EQ(probe_audio_endpoints(eCapture), 255);
    // Process loopback is not installed in this test, so the apartment count below also covers a
    // probe that cannot start.
    EXPECT_EQ(probe_capture_backends(5), 1);
    EXPECT_EQ(probe_audio_backends(3).value(), BackendAvailability::Available);
    EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), 0);
}

TEST_F(ProbesTest, TheAudioBackendProbeTriesAMicrophoneOnly) {
    // Must run before install, while the machine has no endpoints.
    EXPECT_EQ(probe_audio_backends(3).value(), BackendAvailability::Unavailable) << "no endpoints";
    install();
    EXPECT_EQ(probe_audio_backends(3).value(), BackendAvailability::Available);
    EXPECT_TRUE(microphone->stopped) << "the trial session was closed";
    // Render answers from the presence of an endpoint; no session is opened for it.
    EXPECT_EQ(probe_audio_backends(4).value(), BackendAvailability::Available);
    // Kinds that are not audio get an ordinary Unavailable value and not an error.
    EXPECT_EQ(probe_audio_backends(2).value(), BackendAvailability::Unavailable);
    EXPECT_EQ(probe_audio_backends(1).value(), BackendAvailability::Unavailable);
    EXPECT_EQ(probe_audio_backends(5).value(), BackendAvailability::Unavailable);

    // Changes the script in place, so the endpoint is still found and only its sample type
    // differs: the same two channels at 48000 Hz now give Unsupported.
    microphone->mix_format = fakes::pcm16_mix_format(2, 48000);
    EXPECT_EQ(probe_audio_backends(3).value(), BackendAvailability::Unsupported);
    microphone->get_mix_format_fails = E_OUTOFMEMORY;
    // A failing GetMixFormat is returned as an error, whereas a format that was read but cannot be
    // used is a value.
    EXPECT_EQ(probe_audio_backends(3).error(), CaptureError::backend_failure());
}

TEST_F(ProbesTest, AMicrophoneWithoutADefaultIsDeniedAndRenderIsNeverOpened) {
    install(false);
    // The capture endpoint exists but is not the default, which gives Denied where an empty
    // machine gives Unavailable.
    EXPECT_EQ(probe_audio_backends(3).value(), BackendAvailability::Denied);
    EXPECT_EQ(probe_audio_backends(4).value(), BackendAvailability::Available);
    const auto calls = machine.calls();
    // The log covers both probes above, so Denied was also reached without activating the
    // microphone.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "IMMDevice::Activate"), 0);
}

TEST(ScreenProbe, TheFirstAdapterWithAnOutputAnswers) {
    {
        // The first adapter has no outputs and the second has one of 1920 by 1080, so a probe that
        // stopped at the first adapter would answer 2 and not 255.
        fakes::FakeDesktop desktop({{}, {{{u"\\\\.\\DISPLAY2", 1920, 1080}}}});
        EXPECT_EQ(probe_capture_backends(0), 255) << "the second adapter's output";
        EXPECT_EQ(probe_capture_backends(200), 255) << "every kind past 5 is a screen";
        EXPECT_EQ(list_devices(0).value(), dxgi::list_display_outputs().value());
        EXPECT_EQ(list_devices(0).value().size(), 1u);
    }
    {
        // One adapter with no outputs: finding an adapter is not enough to report a screen.
        fakes::FakeDesktop desktop(std::vector<fakes::FakeDisplayAdapter>(1));
        EXPECT_EQ(probe_capture_backends(0), 2);
    }
    // Both scripted desktops have gone out of scope by now, so nothing provides DXGI, and the
    // answer is the same 2 as for an adapter without outputs.
    EXPECT_EQ(probe_capture_backends(0), 2) << "no DXGI at all";
    // This test has no fixture, so it checks for unreleased COM objects itself.
    EXPECT_EQ(fakes::live_objects(), 0);
}

}  // namespace
}  // namespace tavrinel::device

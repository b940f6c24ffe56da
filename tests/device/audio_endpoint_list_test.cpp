// The audio endpoint list against a scripted MMDevice machine.

#include <gtest/gtest.h>

#include "device/wasapi/audio_endpoint_list.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_machine.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::device::wasapi {
namespace {

using fakes::FakeEndpoint;
using fakes::FakeMachine;

// Runs list_audio_endpoints against a scripted machine and compares the names, positions, default
// flags and errors it returns. Each test first installs render and capture endpoints, with an
// optional default position for each direction, or scripts a failure, and then asks for one
// direction. The call receives no machine object, so the scripted state has to be in place before
// it starts. After each test the shared fixture checks that COM references and apartment
// initialisations are back to zero.
FakeEndpoint endpoint(std::u16string id, std::optional<std::u16string> friendly,
                      std::optional<std::u16string> interface_name, DWORD state = DEVICE_STATE_ACTIVE) {
    return {std::move(id), std::move(friendly), std::move(interface_name), state};
}

class AudioEndpointList : public ::testing::Test {
protected:
    // Runs before the machine member is destroyed, so a count of zero means the listing code
    // released its references itself and not that the machine's destructor cleaned up.
    void TearDown() override {
        EXPECT_EQ(fakes::live_objects(), 0) << "every COM object is released";
        EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), 0) << "COM uninitialised once";
    }
    FakeMachine machine;
};

TEST_F(AudioEndpointList, ListsActiveEndpointsWithTheirNamesAndTheConsoleDefault) {
    // The default is given as position 2 of the installed endpoints, which counts the unplugged
    // one. That endpoint is not listed, so the same device comes back with index 1.
    machine.install_audio(
        {endpoint(u"{0.0.0}.{spk}", u"Speakers (Realtek Audio)", u"Realtek Audio"),
         endpoint(u"{0.0.0}.{off}", u"Unplugged", u"HDMI", 0x4 /* unplugged */),
         endpoint(u"{0.0.0}.{hdmi}", u"LG TV", u"NVIDIA High Definition Audio")},
        2, {endpoint(u"{0.0.1}.{mic}", u"Microphone", std::nullopt)}, 0);

    const auto render = list_audio_endpoints(eRender, DeviceKind::AudioOutput);
    ASSERT_TRUE(render.ok());
    // The first friendly name already contains its interface name and stays as it is. The second
    // does not, so the interface name is appended in parentheses.
    const std::vector<DeviceInfo> expected = {
        {DeviceId(DeviceId::Tag::Wasapi, "{0.0.0}.{spk}"), "Speakers (Realtek Audio)", 0, false,
         DeviceKind::AudioOutput},
        {DeviceId(DeviceId::Tag::Wasapi, "{0.0.0}.{hdmi}"), "LG TV (NVIDIA High Definition Audio)", 1, true,
         DeviceKind::AudioOutput},
    };
    EXPECT_EQ(render.value(), expected);

    const auto capture = list_audio_endpoints(eCapture, DeviceKind::AudioInput);
    ASSERT_TRUE(capture.ok());
    ASSERT_EQ(capture.value().size(), 1u);
    // With no interface name the friendly name stands alone, without empty parentheses.
    EXPECT_EQ(capture.value()[0].name, "Microphone");
    EXPECT_TRUE(capture.value()[0].is_default);
    EXPECT_EQ(capture.value()[0].kind, DeviceKind::AudioInput);
}

TEST_F(AudioEndpointList, NamesFromEitherPropertyOrNone) {
    // The third endpoint differs from its interface name only in letter case, so the check for an
    // already contained name has to ignore case or the text would appear twice.
    machine.install_audio({endpoint(u"a", std::nullopt, u"USB Headset"), endpoint(u"b", std::nullopt, std::nullopt),
                           endpoint(u"c", u"Headset (usb headset)", u"USB Headset")},
                          std::nullopt, {}, std::nullopt);
    const auto list = list_audio_endpoints(eRender, DeviceKind::AudioOutput);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value().size(), 3u);
    EXPECT_EQ(list.value()[0].name, "USB Headset");
    // An endpoint with neither property is still listed, with an empty name.
    EXPECT_EQ(list.value()[1].name, "");
    EXPECT_EQ(list.value()[2].name, "Headset (usb headset)");
    for (const DeviceInfo& info : list.value()) EXPECT_FALSE(info.is_default) << "no default endpoint";
}

TEST_F(AudioEndpointList, SkipsEndpointsWhoseIdCannotBeReadKeepingPositions) {
    // A lone high surrogate is not valid UTF-16, so this id can be read but has no UTF-8 form.
    const std::u16string unpaired(1, char16_t(0xD800));
    // The second entry is built directly because the endpoint helper requires an id. Its last
    // value, 1, is DEVICE_STATE_ACTIVE, so only the missing id can keep it out of the list.
    machine.install_audio({endpoint(u"first", u"One", std::nullopt), FakeEndpoint{std::nullopt, u"Two", {}, 1},
                           endpoint(unpaired, u"Three", std::nullopt), endpoint(u"fourth", u"Four", std::nullopt)},
                          3, {}, std::nullopt);
    const auto list = list_audio_endpoints(eRender, DeviceKind::AudioOutput);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value().size(), 2u);
    EXPECT_EQ(list.value()[1].id.native(), "fourth");
    // Skipped endpoints still use up a position: the second listed device keeps index 3, where it
    // stood among the four, and the default at position 3 still matches it.
    EXPECT_EQ(list.value()[1].index, 3u);
    EXPECT_TRUE(list.value()[1].is_default);
}

TEST_F(AudioEndpointList, PlatformFailuresFailTheListAndPerDeviceFailuresDoNot) {
    machine.install_audio({endpoint(u"a", u"Speakers", std::nullopt)}, 0, {}, std::nullopt);
    struct Case {
        const char* call;
        bool list_fails;
    };
    // The first four calls are needed to get any list at all. The others concern the default or a
    // single device, so their failure must leave the result ok.
    const Case cases[] = {
        {"CoInitializeEx", true},
        {"CoCreateInstance(MMDeviceEnumerator)", true},
        {"IMMDeviceEnumerator::EnumAudioEndpoints", true},
        {"IMMDeviceCollection::GetCount", true},
        {"IMMDeviceEnumerator::GetDefaultAudioEndpoint", false},
        {"IMMDeviceCollection::Item", false},
        {"IMMDevice::OpenPropertyStore", false},
        {"IPropertyStore::GetValue", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // A fresh machine for each case keeps a scripted failure from carrying over into the next
        // one.
        FakeMachine failing;
        failing.install_audio({endpoint(u"a", u"Speakers", std::nullopt)}, 0, {}, std::nullopt);
        // HRESULT is a signed 32-bit type, so a code with the top bit set needs the cast.
        failing.fail(c.call, static_cast<HRESULT>(0x88890004u));
        const auto list = list_audio_endpoints(eRender, DeviceKind::AudioOutput);
        if (c.list_fails) {
            ASSERT_FALSE(list.ok());
            EXPECT_EQ(list.error(), CaptureError::backend_failure());
        } else {
            EXPECT_TRUE(list.ok());
        }
        // Checked inside the loop so that a leak is reported under the failing call's name. It
        // also covers the first case, where a failed CoInitializeEx must not be matched by
        // CoUninitialize.
        EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), 0);
    }
}

TEST_F(AudioEndpointList, NoMMDeviceComponentIsABackendFailure) {
    // The machine registered nothing for the enumerator class.
    const auto list = list_audio_endpoints(eCapture, DeviceKind::AudioInput);
    ASSERT_FALSE(list.ok());
    // With no install_audio the enumerator cannot be created, which gives the same error as a
    // scripted CoCreateInstance failure.
    EXPECT_EQ(list.error(), CaptureError::backend_failure());
}

TEST_F(AudioEndpointList, AThreadInASingleThreadedApartmentIsRefused) {
    machine.install_audio({endpoint(u"a", u"Speakers", std::nullopt)}, 0, {}, std::nullopt);
    // The stand-in's own apartment rules instead of the machine's scripted CoInitializeEx.
    platform::win32::with_registry([](platform::win32::Registry& r) { r.co_initialize_ex = nullptr; });
    // Puts the thread in a single-threaded apartment first. COM then refuses a request for the
    // multithreaded model on this thread with RPC_E_CHANGED_MODE, a failure that must not be
    // balanced by CoUninitialize.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    const auto list = list_audio_endpoints(eRender, DeviceKind::AudioOutput);
    EXPECT_EQ(list.error(), CaptureError::backend_failure());
    // The one remaining initialisation is the test's own; zero would mean the listing had undone
    // an apartment it did not enter.
    EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), 1) << "the caller's apartment is left alone";
    // Balances the call above, since TearDown expects the count to be zero.
    CoUninitialize();
}

}  // namespace
}  // namespace tavrinel::device::wasapi

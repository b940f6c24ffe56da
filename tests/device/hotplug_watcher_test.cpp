// The hot-plug watcher against a scripted MMDevice machine. The system's notification threads are
// played by the test calling the registered client directly.

#include <gtest/gtest.h>

#include "device/hotplug/endpoint_kind.hpp"
#include "device/hotplug/hotplug_watcher.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_machine.hpp"
#include "platform/agile_com_object.hpp"
#include "platform/win32/registry.hpp"

namespace tavrinel::device::hotplug {
namespace {

using fakes::FakeEndpoint;
using fakes::FakeMachine;

// The digit before the eight zeros carries the flow, 0 for render and 1 for capture. The removal
// test relies on it once an endpoint can no longer be looked up.
constexpr char16_t kSpeakers[] = u"{0.0.0.00000000}.{6a1f2c3d-0001}";
constexpr char16_t kMicrophone[] = u"{0.0.1.00000000}.{6a1f2c3d-0002}";
// Class numbers as the watcher's filter takes them: a filter of 3 lets AudioInput events through,
// one of 4 AudioOutput events.
constexpr std::uint8_t kInput = 3;
constexpr std::uint8_t kOutput = 4;

// Builds an expected event; without an id the device stays empty, as for a default that is gone.
HotplugEvent event(HotplugEventKind kind, DeviceKind device_class, std::optional<std::u16string_view> id) {
    HotplugEvent e{kind, device_class, std::nullopt};
    // Each UTF-16 unit is narrowed to one char, which is right only for ASCII identifiers such as
    // the ones used here.
    if (id) e.device = DeviceId(DeviceId::Tag::Wasapi, std::string(id->begin(), id->end()));
    return e;
}

// Holds the scripted machine for a test. The watcher is a local of the test body, so it is
// destroyed before TearDown counts what is left, while the machine itself is still alive.
class HotplugWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine.install_audio({{kSpeakers, u"Speakers", std::nullopt}}, 0,
                              {{kMicrophone, u"Microphone", std::nullopt}}, 0);
    }
    void TearDown() override {
        EXPECT_EQ(fakes::live_objects(), 0) << "every COM object is released";
        EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), 0) << "COM uninitialised once";
    }

    // Returns null on failure because ASSERT macros need a void function; callers therefore assert
    // the pointer before they use it.
    std::unique_ptr<HotplugSource> start(std::vector<std::uint8_t> filter) {
        auto started = hotplug_watcher_start(std::move(filter));
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(started).value() : nullptr;
    }
    // Insists on exactly one registered client, so it is usable only between a successful start
    // and close. The reference holds no COM count and must not be used once the watcher has let
    // the client go.
    IMMNotificationClient& client() {
        auto clients = machine.notification_clients();
        TAV_CHECK(clients.size() == 1);
        return *clients[0];
    }
    // Polls until the queue is empty. An error ends the loop in the same way, so callers compare
    // the whole list, order included, with what they expect.
    std::vector<HotplugEvent> drain(HotplugSource& watcher) {
        std::vector<HotplugEvent> out;
        for (;;) {
            auto polled = watcher.poll_event();
            if (!polled.ok() || !polled.value()) return out;
            out.push_back(*polled.value());
        }
    }

    FakeMachine machine;
};

TEST_F(HotplugWatcherTest, StartRefusesBadClassesAndPlatformFailures) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> filter;
        const char* failing_call;
        CaptureError expected;
    };
    // One unsupported class refuses the whole filter, even beside a valid one. The last three rows
    // fail successive steps of the start, so each has a little more to undo than the row before.
    const Case cases[] = {
        {"empty filter", {}, nullptr, CaptureError::invalid_input()},
        {"camera class", {kInput, 2}, nullptr, CaptureError::unsupported_configuration()},
        {"no COM", {kInput}, "CoInitializeEx", CaptureError::backend_failure()},
        {"no enumerator", {kInput}, "CoCreateInstance(MMDeviceEnumerator)", CaptureError::backend_failure()},
        {"registration refused", {kInput}, "IMMDeviceEnumerator::RegisterEndpointNotificationCallback",
         CaptureError::backend_failure()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each row keeps a scripted failure from leaking into the next one.
        FakeMachine fresh;
        fresh.install_audio({}, std::nullopt, {}, std::nullopt);
        if (c.failing_call != nullptr) fresh.fail(c.failing_call, E_FAIL);
        auto started = hotplug_watcher_start(c.filter);
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), c.expected);
        // Must hold in both directions: a refused CoInitializeEx must not be balanced by an
        // uninitialise, while a failure after a successful one must be.
        EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), 0);
        EXPECT_EQ(fakes::live_objects(), 0);
    }
}

// Ten notifications go in and four events come out. The client answers S_OK to the ones it drops
// as well, so the system never sees an error from it.
TEST_F(HotplugWatcherTest, TurnsEachUsableNotificationIntoOneEvent) {
    auto watcher = start({kInput, kOutput});
    ASSERT_TRUE(watcher);
    // COM was entered for the start only, and left on the same thread.
    EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), 0);
    IMMNotificationClient& c = client();

    EXPECT_EQ(c.OnDeviceAdded(kSpeakers), S_OK);
    EXPECT_EQ(c.OnDeviceStateChanged(kMicrophone, 4), S_OK);
    EXPECT_EQ(c.OnDeviceAdded(nullptr), S_OK);                          // no identifier
    EXPECT_EQ(c.OnDeviceAdded(u"{0.0.0.00000000}.{unknown}"), S_OK);    // cannot be looked up
    // 0xD800 opens a surrogate pair that the brace does not complete, so this is not valid UTF-16
    // and yields no event. The array needs its own terminating zero.
    const char16_t unpaired[] = {u'{', 0xD800, u'}', 0};
    EXPECT_EQ(c.OnDeviceAdded(unpaired), S_OK);
    // Windows reports a default change once per role. Only eConsole becomes an event, otherwise a
    // single change would be queued up to three times.
    EXPECT_EQ(c.OnDefaultDeviceChanged(eRender, eMultimedia, kSpeakers), S_OK);
    EXPECT_EQ(c.OnDefaultDeviceChanged(eCapture, eCommunications, kMicrophone), S_OK);
    EXPECT_EQ(c.OnDefaultDeviceChanged(eRender, eConsole, kSpeakers), S_OK);
    // A null identifier is meaningful here, unlike for an added device: the flow has no default
    // left, and the event is sent without a device.
    EXPECT_EQ(c.OnDefaultDeviceChanged(eCapture, eConsole, nullptr), S_OK);
    EXPECT_EQ(c.OnPropertyValueChanged(kSpeakers, PKEY_Device_FriendlyName), S_OK);

    const std::vector<HotplugEvent> expected = {
        event(HotplugEventKind::Added, DeviceKind::AudioOutput, kSpeakers),
        event(HotplugEventKind::StateChanged, DeviceKind::AudioInput, kMicrophone),
        event(HotplugEventKind::DefaultChanged, DeviceKind::AudioOutput, kSpeakers),
        event(HotplugEventKind::DefaultChanged, DeviceKind::AudioInput, std::nullopt),
    };
    EXPECT_EQ(drain(*watcher), expected);
}

// Five calls leave two events: a removed endpoint may already be unknown to the enumerator, so its
// flow is read from the identifier before the filter is applied.
TEST_F(HotplugWatcherTest, ARemovedEndpointThatCanNoLongerBeOpenedKeepsTheFlowItsIdentifierNames) {
    auto watcher = start({kInput});
    ASSERT_TRUE(watcher);
    IMMNotificationClient& c = client();
    c.OnDeviceRemoved(u"{0.0.1.00000000}.{gone-mic}");
    c.OnDeviceRemoved(u"{0.0.0.00000000}.{gone-speakers}");  // a render endpoint: not watched
    // Has no flow digit to read, so the removal is dropped.
    c.OnDeviceRemoved(u"not an endpoint id");
    c.OnDeviceAdded(u"{0.0.1.00000000}.{never-seen}");  // only removals fall back to the identifier
    c.OnDeviceRemoved(kMicrophone);                      // still known: looked up as usual

    const std::vector<HotplugEvent> expected = {
        event(HotplugEventKind::Removed, DeviceKind::AudioInput, u"{0.0.1.00000000}.{gone-mic}"),
        event(HotplugEventKind::Removed, DeviceKind::AudioInput, kMicrophone),
    };
    EXPECT_EQ(drain(*watcher), expected);
}

TEST(EndpointKindFromId, ReadsTheFlowDigitOnly) {
    EXPECT_EQ(endpoint_kind_from_id(u"{0.0.0.00000000}.{x}"), DeviceKind::AudioOutput);
    EXPECT_EQ(endpoint_kind_from_id(u"{0.0.1.00000000}.{x}"), DeviceKind::AudioInput);
    EXPECT_EQ(endpoint_kind_from_id(u"{0.0.2.00000000}.{x}"), std::nullopt);
    // The digit is there, but nothing closes the field after it, so the identifier counts as
    // malformed.
    EXPECT_EQ(endpoint_kind_from_id(u"{0.0.1"), std::nullopt);
    // Guards against reading a single character: the field is 10, which must not pass for 1.
    EXPECT_EQ(endpoint_kind_from_id(u"{0.0.10.0}"), std::nullopt);
    EXPECT_EQ(endpoint_kind_from_id(u""), std::nullopt);
}

TEST_F(HotplugWatcherTest, KeepsTheNewest64EventsWhenNobodyPolls) {
    auto watcher = start({kOutput});
    ASSERT_TRUE(watcher);
    // With the state change below, 66 events meet a queue of 64, so the two oldest are dropped.
    // Ending on a different kind shows which end gave way: had new events been refused, the last
    // would be Added.
    for (int i = 0; i < 65; ++i) client().OnDeviceAdded(kSpeakers);
    client().OnDeviceStateChanged(kSpeakers, 1);
    const std::vector<HotplugEvent> events = drain(*watcher);
    ASSERT_EQ(events.size(), 64u);
    EXPECT_EQ(events.back().kind, HotplugEventKind::StateChanged);
}

TEST_F(HotplugWatcherTest, CloseUnregistersTheClientAndDropsQueuedEvents) {
    auto watcher = start({kOutput});
    ASSERT_TRUE(watcher);
    client().OnDeviceAdded(kSpeakers);
    EXPECT_TRUE(watcher->close().ok());
    EXPECT_TRUE(machine.notification_clients().empty());
    // The event queued before close is not delivered any more; the closed state wins over the
    // queue.
    EXPECT_EQ(watcher->poll_event().error(), CaptureError::session_closed());
    // Closing twice is allowed and succeeds again.
    EXPECT_TRUE(watcher->close().ok());
    EXPECT_EQ(platform::win32::com_initializations_on_this_thread(), 0);
}

TEST_F(HotplugWatcherTest, CloseReportsARefusedUnregistrationAndStillReleasesEverything) {
    auto watcher = start({kOutput});
    ASSERT_TRUE(watcher);
    machine.fail("IMMDeviceEnumerator::UnregisterEndpointNotificationCallback", E_FAIL);
    // The error is reported, yet the watcher counts as closed, and TearDown checks that no object
    // survived the refusal.
    EXPECT_EQ(watcher->close().error(), CaptureError::backend_failure());
    EXPECT_EQ(watcher->poll_event().error(), CaptureError::session_closed());
}

TEST_F(HotplugWatcherTest, TheClientAnswersItsInterfacesOnly) {
    auto watcher = start({kOutput});
    ASSERT_TRUE(watcher);
    IMMNotificationClient& c = client();
    for (const IID& iid : {IID_IUnknown, IID_IAgileObject, IID_IMMNotificationClient}) {
        void* object = nullptr;
        ASSERT_EQ(c.QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, &c);
        // Every successful QueryInterface adds a reference. One kept here would hold the client
        // alive past close and break the weak reference check at the end.
        c.Release();
    }

    // The Windows Runtime identity part: no interfaces listed, no class name, base trust; its
    // IUnknown is the object's.
    IInspectable* inspectable = nullptr;
    ASSERT_EQ(c.QueryInterface(IID_IInspectable, reinterpret_cast<void**>(&inspectable)), S_OK);
    // The outputs start with wrong values, here 9 and a non-null pointer that is never followed,
    // so the checks prove that the call wrote them.
    ULONG count = 9;
    IID* iids = reinterpret_cast<IID*>(&count);
    EXPECT_EQ(inspectable->GetIids(&count, &iids), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(iids, nullptr);
    HSTRING name = reinterpret_cast<HSTRING>(&count);
    EXPECT_EQ(inspectable->GetRuntimeClassName(&name), S_OK);
    EXPECT_EQ(name, nullptr);
    TrustLevel trust = FullTrust;
    EXPECT_EQ(inspectable->GetTrustLevel(&trust), S_OK);
    EXPECT_EQ(trust, BaseTrust);
    // COM identity: asking any interface of an object for IUnknown must give the same pointer,
    // even from the separate inspectable part.
    void* identity = nullptr;
    ASSERT_EQ(inspectable->QueryInterface(IID_IUnknown, &identity), S_OK);
    EXPECT_EQ(identity, &c);
    c.Release();
    inspectable->Release();

    // A weak reference resolves to the client while the watcher holds it, to nothing afterwards.
    platform::decl::IWeakReferenceSource* source = nullptr;
    ASSERT_EQ(c.QueryInterface(platform::decl::IID_IWeakReferenceSource, reinterpret_cast<void**>(&source)), S_OK);
    platform::decl::IWeakReference* weak = nullptr;
    ASSERT_EQ(source->GetWeakReference(&weak), S_OK);
    source->Release();
    IInspectable* resolved = nullptr;
    // Resolve returns the requested interface through an IInspectable pointer, so the value is
    // really an IMMNotificationClient. Casting through void keeps the address unchanged, and the
    // reference it added is released through the true type.
    ASSERT_EQ(weak->Resolve(IID_IMMNotificationClient, &resolved), S_OK);
    EXPECT_EQ(static_cast<void*>(resolved), static_cast<void*>(&c));
    static_cast<IMMNotificationClient*>(static_cast<void*>(resolved))->Release();

    // The stand-in has no marshaling; under wine the free-threaded marshaler answers.
    void* object = &c;
    EXPECT_EQ(c.QueryInterface(IID{0x00000003, 0, 0, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}}, &object), E_NOINTERFACE);
    // Set to non-null again so that the check below shows a refusal clears the output.
    object = &c;
    EXPECT_EQ(c.QueryInterface(IID_IMMDeviceEnumerator, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(c.QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // All references taken above are returned by now, so close destroys the client and c dangles.
    // From here on only the weak reference may be used.
    EXPECT_TRUE(watcher->close().ok());
    // A target that is gone is not an error: Resolve still answers S_OK, and only the null pointer
    // tells.
    resolved = reinterpret_cast<IInspectable*>(&count);
    EXPECT_EQ(weak->Resolve(IID_IMMNotificationClient, &resolved), S_OK);
    EXPECT_EQ(resolved, nullptr) << "the client is gone";
    weak->Release();
}

}  // namespace
}  // namespace tavrinel::device::hotplug

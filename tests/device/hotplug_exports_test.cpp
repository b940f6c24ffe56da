// The hot-plug exports against a scripted MMDevice machine: polling, the callback bridge, and the
// handle's states. Notifications are delivered by calling the registered client directly.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "device/device_id.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_machine.hpp"
#include "platform/thread_name.hpp"
#include "platform/win32/registry.hpp"
#include "support/polling.hpp"
#include "tavrinel/device.h"

namespace {

using tavrinel::fakes::FakeMachine;

constexpr char16_t kSpeakers[] = u"{0.0.0.00000000}.{6a1f2c3d-0001}";
constexpr char kSpeakersText[] = "wasapi:{0.0.0.00000000}.{6a1f2c3d-0001}";
constexpr char16_t kMicrophone[] = u"{0.0.1.00000000}.{6a1f2c3d-0002}";
constexpr auto kPatience = tavrinel::testing::kPollingPatience;

// What a callback saw, for the test thread to wait on.
struct Delivered {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::uint32_t, std::string>> events;
    std::string thread_name;

    static void callback(void* user_data, const TavrinelHotplugEvent* event) {
        auto* self = static_cast<Delivered*>(user_data);
        std::lock_guard lock(self->mutex);
        self->thread_name = tavrinel::platform::current_thread_name();
        self->events.emplace_back(event->event_kind, event->device_id == nullptr ? "" : event->device_id);
        self->changed.notify_all();
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return events.size() >= count; });
    }
};

class HotplugExports : public ::testing::Test {
protected:
    void SetUp() override {
        machine.install_audio({{kSpeakers, u"Speakers", std::nullopt}}, 0,
                              {{kMicrophone, u"Microphone", std::nullopt}}, 0);
    }
    void TearDown() override {
        EXPECT_EQ(tavrinel::fakes::live_objects(), 0) << "every COM object is released";
        EXPECT_EQ(tavrinel::platform::win32::com_initializations_on_this_thread(), 0);
    }

    TavrinelDeviceHotplug* open(std::vector<std::int32_t> classes) {
        TavrinelDeviceHotplug* handle = nullptr;
        EXPECT_EQ(tavrinel_device_hotplug_open(classes.data(), classes.size(), &handle), 0);
        return handle;
    }
    // The client the bridge registered, once it has.
    IMMNotificationClient* registered_client() {
        IMMNotificationClient* client = nullptr;
        tavrinel::testing::eventually([&] {
            auto clients = machine.notification_clients();
            if (!clients.empty()) client = clients.front();
            return client != nullptr;
        });
        return client;
    }
    std::int32_t poll(TavrinelDeviceHotplug* handle, TavrinelHotplugEvent& event, std::uint8_t& has) {
        return tavrinel_device_hotplug_poll_event(handle, &event, &has);
    }

    FakeMachine machine;
};

TEST_F(HotplugExports, OpenChecksItsArgumentsAndStartsNothing) {
    TavrinelDeviceHotplug* handle = reinterpret_cast<TavrinelDeviceHotplug*>(1);
    const std::int32_t classes[] = {3, 255};
    EXPECT_EQ(tavrinel_device_hotplug_open(classes, 1, nullptr), 1);
    EXPECT_EQ(tavrinel_device_hotplug_open(nullptr, 1, &handle), 1);
    EXPECT_EQ(handle, reinterpret_cast<TavrinelDeviceHotplug*>(1)) << "the out is not touched";
    EXPECT_EQ(tavrinel_device_hotplug_open(classes, 2, &handle), 5);
    EXPECT_EQ(handle, nullptr);

    handle = open({3, 4});
    EXPECT_TRUE(machine.calls().empty()) << "no watcher before the first poll";
    EXPECT_EQ(tavrinel_device_hotplug_close(handle), 0);
    EXPECT_EQ(tavrinel_device_hotplug_close(nullptr), 0);
}

TEST_F(HotplugExports, TheFirstPollChecksTheClassesEveryTime) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> classes;
        std::int32_t status;
    };
    // Only the low byte of a class is kept.
    for (const Case& c : {Case{"empty", {}, 5}, Case{"camera", {2}, 3}, Case{"low byte 4", {0x104}, 0},
                          Case{"-253, low byte 3", {-253}, 0}, Case{"511, low byte 255", {511}, 3}}) {
        SCOPED_TRACE(c.name);
        TavrinelDeviceHotplug* handle = nullptr;
        ASSERT_EQ(tavrinel_device_hotplug_open(c.classes.empty() ? nullptr : c.classes.data(),
                                               c.classes.size(), &handle), 0);
        TavrinelHotplugEvent event{};
        std::uint8_t has = 9;
        EXPECT_EQ(poll(handle, event, has), c.status);
        EXPECT_EQ(poll(handle, event, has), c.status);
        EXPECT_EQ(tavrinel_device_hotplug_close(handle), 0);
    }
}

TEST_F(HotplugExports, APlatformFailureLeavesTheHandlePendingForTheNextPoll) {
    TavrinelDeviceHotplug* handle = open({4});
    machine.fail("CoCreateInstance(MMDeviceEnumerator)", E_FAIL);
    TavrinelHotplugEvent event{};
    std::uint8_t has = 9;
    EXPECT_EQ(poll(handle, event, has), 6);
    EXPECT_EQ(poll(handle, event, has), 6);
    EXPECT_EQ(tavrinel_device_hotplug_close(handle), 0);
}

TEST_F(HotplugExports, PollHandsOutEventsWithTheirIdentifierText) {
    TavrinelDeviceHotplug* handle = open({3, 4});
    TavrinelHotplugEvent event{};
    std::uint8_t has = 9;
    ASSERT_EQ(poll(handle, event, has), 0);
    EXPECT_EQ(has, 0);
    ASSERT_EQ(machine.notification_clients().size(), 1u);
    machine.notification_clients()[0]->OnDeviceAdded(kSpeakers);
    machine.notification_clients()[0]->OnDefaultDeviceChanged(eCapture, eConsole, nullptr);

    ASSERT_EQ(poll(handle, event, has), 0);
    ASSERT_EQ(has, 1);
    EXPECT_EQ(event.event_kind, 0u);
    EXPECT_EQ(event.device_kind, 4u);
    ASSERT_NE(event.device_id, nullptr);
    EXPECT_STREQ(event.device_id, kSpeakersText);
    const auto parsed = tavrinel::device::DeviceId::parse(event.device_id);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value(), tavrinel::device::DeviceId(tavrinel::device::DeviceId::Tag::Wasapi,
                                                         "{0.0.0.00000000}.{6a1f2c3d-0001}"));
    tavrinel_device_hotplug_event_free(&event);
    EXPECT_EQ(event.device_id, nullptr);
    tavrinel_device_hotplug_event_free(&event);
    tavrinel_device_hotplug_event_free(nullptr);

    ASSERT_EQ(poll(handle, event, has), 0);
    ASSERT_EQ(has, 1);
    EXPECT_EQ(event.event_kind, 2u);
    EXPECT_EQ(event.device_kind, 3u);
    EXPECT_EQ(event.device_id, nullptr);

    EXPECT_EQ(tavrinel_device_hotplug_poll_event(handle, &event, nullptr), 1);
    EXPECT_EQ(tavrinel_device_hotplug_poll_event(handle, nullptr, &has), 1);
    EXPECT_EQ(tavrinel_device_hotplug_close(handle), 0);
    EXPECT_TRUE(machine.notification_clients().empty());
}

TEST_F(HotplugExports, TheCallbackRunsOnTheBridgeThreadUntilUnregistered) {
    TavrinelDeviceHotplug* handle = open({3, 4});
    TavrinelHotplugEvent event{};
    std::uint8_t has = 9;
    ASSERT_EQ(poll(handle, event, has), 0);
    machine.notification_clients()[0]->OnDeviceAdded(kSpeakers);  // queued for polling: dropped

    Delivered delivered;
    EXPECT_EQ(tavrinel_device_hotplug_register_callback(handle, nullptr, &delivered), 1);
    ASSERT_EQ(tavrinel_device_hotplug_register_callback(handle, &Delivered::callback, &delivered), 0);
    EXPECT_EQ(tavrinel_device_hotplug_register_callback(handle, &Delivered::callback, &delivered), 11);
    EXPECT_EQ(poll(handle, event, has), 12);

    IMMNotificationClient* client = registered_client();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(machine.notification_clients().size(), 1u) << "the polling watcher was closed";
    client->OnDeviceRemoved(kMicrophone);
    client->OnDeviceAdded(kSpeakers);
    ASSERT_TRUE(delivered.wait_for(2));

    EXPECT_EQ(tavrinel_device_hotplug_unregister_callback(handle), 0);
    EXPECT_TRUE(machine.notification_clients().empty()) << "the bridge closed its watcher";
    {
        std::lock_guard lock(delivered.mutex);
        const std::vector<std::pair<std::uint32_t, std::string>> expected = {
            {1u, "wasapi:{0.0.1.00000000}.{6a1f2c3d-0002}"}, {0u, kSpeakersText}};
        EXPECT_EQ(delivered.events, expected);
        EXPECT_EQ(delivered.thread_name, "tavrinel-device");  // the first 15 bytes on Linux
    }
    EXPECT_EQ(tavrinel_device_hotplug_unregister_callback(handle), 0);

    // Pending again: the next poll watches afresh.
    EXPECT_EQ(poll(handle, event, has), 0);
    EXPECT_EQ(has, 0);
    EXPECT_EQ(machine.notification_clients().size(), 1u);
    EXPECT_EQ(tavrinel_device_hotplug_close(handle), 0);
}

TEST_F(HotplugExports, ABridgeThatCannotWatchStopsTheHandle) {
    TavrinelDeviceHotplug* handle = nullptr;
    ASSERT_EQ(tavrinel_device_hotplug_open(nullptr, 0, &handle), 0);
    Delivered delivered;
    ASSERT_EQ(tavrinel_device_hotplug_register_callback(handle, &Delivered::callback, &delivered), 0);
    TavrinelHotplugEvent event{};
    std::uint8_t has = 9;
    std::int32_t status = 12;
    tavrinel::testing::eventually([&] {
        status = poll(handle, event, has);
        return status != 12;
    });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(tavrinel_device_hotplug_register_callback(handle, &Delivered::callback, &delivered), 2);
    EXPECT_EQ(tavrinel_device_hotplug_unregister_callback(handle), 0);
    EXPECT_EQ(poll(handle, event, has), 2);
    EXPECT_EQ(tavrinel_device_hotplug_close(handle), 0);
}

TEST_F(HotplugExports, CloseStopsTheBridgeAndReportsARefusedUnregistration) {
    TavrinelDeviceHotplug* with_callback = open({4});
    Delivered delivered;
    ASSERT_EQ(tavrinel_device_hotplug_register_callback(with_callback, &Delivered::callback, &delivered), 0);
    ASSERT_NE(registered_client(), nullptr);
    EXPECT_EQ(tavrinel_device_hotplug_close(with_callback), 0);
    EXPECT_TRUE(machine.notification_clients().empty());

    TavrinelDeviceHotplug* polling = open({4});
    TavrinelHotplugEvent event{};
    std::uint8_t has = 9;
    ASSERT_EQ(poll(polling, event, has), 0);
    machine.fail("IMMDeviceEnumerator::UnregisterEndpointNotificationCallback", E_FAIL);
    EXPECT_EQ(tavrinel_device_hotplug_close(polling), 6);
}

// A callback that releases the record itself, and one that throws out of the call: the first
// costs nothing (the bridge frees nothing twice), the second ends the bridge, which the handle
// learns when it joins it.
TEST_F(HotplugExports, MisbehavingCallbacks) {
    struct Freeing {
        Delivered delivered;
        static void callback(void* user_data, const TavrinelHotplugEvent* event) {
            auto* self = static_cast<Freeing*>(user_data);
            Delivered::callback(&self->delivered, event);
            tavrinel_device_hotplug_event_free(const_cast<TavrinelHotplugEvent*>(event));
        }
    } freeing;
    TavrinelDeviceHotplug* handle = open({4});
    ASSERT_EQ(tavrinel_device_hotplug_register_callback(handle, &Freeing::callback, &freeing), 0);
    IMMNotificationClient* client = registered_client();
    ASSERT_NE(client, nullptr);
    client->OnDeviceAdded(kSpeakers);
    client->OnDeviceRemoved(kSpeakers);
    ASSERT_TRUE(freeing.delivered.wait_for(2));
    EXPECT_EQ(tavrinel_device_hotplug_unregister_callback(handle), 0);

    struct Throwing {
        std::atomic<int> calls{0};
        static void callback(void* user_data, const TavrinelHotplugEvent*) {
            ++static_cast<Throwing*>(user_data)->calls;
            throw std::runtime_error("host failure");
        }
    } throwing;
    ASSERT_EQ(tavrinel_device_hotplug_register_callback(handle, &Throwing::callback, &throwing), 0);
    client = registered_client();
    ASSERT_NE(client, nullptr);
    client->OnDeviceAdded(kSpeakers);
    EXPECT_TRUE(tavrinel::testing::eventually([&] { return machine.notification_clients().empty(); }))
        << "the ended bridge released its watcher";
    TavrinelHotplugEvent event{};
    std::uint8_t has = 9;
    EXPECT_EQ(poll(handle, event, has), 12) << "not known before the join";
    EXPECT_EQ(tavrinel_device_hotplug_unregister_callback(handle), 10);
    EXPECT_EQ(throwing.calls.load(), 1);
    EXPECT_EQ(poll(handle, event, has), 2);
    EXPECT_EQ(tavrinel_device_hotplug_register_callback(handle, &Delivered::callback, &freeing.delivered), 2);
    EXPECT_EQ(tavrinel_device_hotplug_unregister_callback(handle), 0);
    EXPECT_EQ(tavrinel_device_hotplug_close(handle), 0);
}

}  // namespace

// The endpoint notification client with the machine's own COM (under wine): free-threaded, so a
// pointer marshalled into any apartment is the object itself, never a proxy.

#include <gtest/gtest.h>

#include <thread>

#include "device/hotplug/endpoint_notification_client.hpp"
#include "platform/com_init_guard.hpp"

namespace tavrinel::device::hotplug {
namespace {

#ifdef _WIN32

TEST(NotificationClientOnThisMachine, AMarshalledPointerIsTheClientInEveryApartment) {
    auto com = platform::ComInitGuard::enter_multithreaded();
    ASSERT_TRUE(com.has_value());
    platform::ComPtr<IMMNotificationClient> client =
        EndpointNotificationClient::make({4}, std::make_shared<HotplugQueue>());
    platform::ComPtr<IMarshal> marshal;
    ASSERT_EQ(client->QueryInterface(IID_IMarshal, marshal.put_void()), S_OK);
    marshal.reset();

    IStream* stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IMMNotificationClient, client.get(), &stream), S_OK);
    void* unmarshalled = nullptr;
    HRESULT hr = E_FAIL;
    std::thread([&] {
        // A single-threaded apartment: anything but a free-threaded object would arrive as a proxy.
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return;
        hr = CoGetInterfaceAndReleaseStream(stream, IID_IMMNotificationClient, &unmarshalled);
        if (SUCCEEDED(hr)) static_cast<IMMNotificationClient*>(unmarshalled)->Release();
        CoUninitialize();
    }).join();
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(unmarshalled, static_cast<void*>(client.get()));
}

#endif

}  // namespace
}  // namespace tavrinel::device::hotplug

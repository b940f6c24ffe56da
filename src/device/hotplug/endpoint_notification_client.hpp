#pragma once
// The COM object the MMDevice enumerator calls when audio endpoints change. Free-threaded: the
// system calls it on threads of its own, concurrently with everything else. Each usable
// notification becomes one HotplugEvent in the shared queue; the rest are dropped.

#include <cstdint>
#include <memory>
#include <vector>

#include "device/hotplug/hotplug_queue.hpp"
#include "platform/agile_com_object.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mmdevice.hpp"

namespace tavrinel::device::hotplug {

class EndpointNotificationClient final
    : public platform::AgileComObject<IMMNotificationClient, IID_IMMNotificationClient> {
public:
    // A new client with one reference, owned by the holder.
    static platform::ComPtr<IMMNotificationClient> make(std::vector<std::uint8_t> filter,
                                                        std::shared_ptr<HotplugQueue> queue);

    EndpointNotificationClient(std::vector<std::uint8_t> filter, std::shared_ptr<HotplugQueue> queue)
        : filter_(std::move(filter)), queue_(std::move(queue)) {}
    // Each answers S_OK whatever happens.
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD new_state) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR default_id) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override;

private:
    bool watched(DeviceKind kind) const;
    void endpoint_changed(HotplugEventKind kind, LPCWSTR id);

    const std::vector<std::uint8_t> filter_;
    const std::shared_ptr<HotplugQueue> queue_;
};

}  // namespace tavrinel::device::hotplug

#include "device/hotplug/endpoint_kind.hpp"

#include <string>

#include "device/wasapi/endpoint_enumerator.hpp"
#include "platform/com_init_guard.hpp"
#include "platform/com_ptr.hpp"
#include "platform/mmdevice.hpp"
#include "platform/wide_text.hpp"

namespace tavrinel::device::hotplug {

using platform::ComPtr;

namespace {

std::optional<DeviceKind> kind_of_flow(EDataFlow flow) {
    if (flow == eCapture) return DeviceKind::AudioInput;
    if (flow == eRender) return DeviceKind::AudioOutput;
    return std::nullopt;
}

std::optional<DeviceKind> looked_up_kind(std::u16string_view id) {
    auto com = platform::ComInitGuard::enter_multithreaded();
    if (!com) return std::nullopt;
    ComPtr<IMMDeviceEnumerator> enumerator = wasapi::create_endpoint_enumerator();
    if (!enumerator) return std::nullopt;
    const std::u16string terminated(id);
    ComPtr<IMMDevice> endpoint;
    if (FAILED(enumerator->GetDevice(platform::wide_pointer(terminated), endpoint.put())) || !endpoint) {
        return std::nullopt;
    }
    ComPtr<IMMEndpoint> as_endpoint = endpoint.query<IMMEndpoint>(IID_IMMEndpoint);
    EDataFlow flow = eAll;
    if (!as_endpoint || FAILED(as_endpoint->GetDataFlow(&flow))) return std::nullopt;
    return kind_of_flow(flow);
}

}  // namespace

std::optional<DeviceKind> endpoint_kind_from_id(std::u16string_view id) {
    constexpr std::u16string_view kPrefix = u"{0.0.";
    if (id.size() < kPrefix.size() + 2 || id.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    if (id[kPrefix.size() + 1] != u'.') return std::nullopt;
    switch (id[kPrefix.size()]) {
        case u'0': return DeviceKind::AudioOutput;
        case u'1': return DeviceKind::AudioInput;
        default: return std::nullopt;
    }
}

std::optional<DeviceKind> endpoint_kind(std::u16string_view id, bool removed) {
    std::optional<DeviceKind> kind = looked_up_kind(id);
    if (!kind && removed) kind = endpoint_kind_from_id(id);
    return kind;
}

}  // namespace tavrinel::device::hotplug

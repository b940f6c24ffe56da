#include "device/device_selector.hpp"

#include "core/fault.hpp"
#include "device/name_match.hpp"

namespace tavrinel::device {

Result<std::size_t, CaptureError> resolve_selector(const DeviceSelector& selector,
                                                   DeviceId::Tag backend_tag,
                                                   std::span<const SelectableDevice> devices) {
    if (const auto* id = std::get_if<DeviceId>(&selector.choice)) {
        if (id->tag() != backend_tag) return Err(CaptureError::unsupported_configuration());
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].native_id && *devices[i].native_id == id->native()) return i;
        }
        return Err(CaptureError::invalid_input());
    }
    if (const auto* wanted = std::get_if<DeviceSelector::FriendlyName>(&selector.choice)) {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].name && name_contains(*devices[i].name, wanted->text)) return i;
        }
        return Err(CaptureError::invalid_input());
    }
    raise_fault("the default selector is the backend's own rule");
}

}  // namespace tavrinel::device

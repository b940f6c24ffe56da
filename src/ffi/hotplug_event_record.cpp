#include "ffi/hotplug_event_record.hpp"

#include "ffi/hand_out.hpp"

namespace tavrinel::ffi {

void hotplug_event_to_c(const device::HotplugEvent& event, TavrinelHotplugEvent& record) {
    char* text = nullptr;
    if (event.device) {
        const std::string id = event.device->text();
        if (id.find('\0') == std::string::npos) text = hand_out_text(id);
    }
    record.event_kind = static_cast<std::uint32_t>(event.kind);
    record.device_kind = static_cast<std::uint32_t>(event.device_class);
    record.device_id = text;
}

}  // namespace tavrinel::ffi

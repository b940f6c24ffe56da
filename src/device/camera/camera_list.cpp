#include "device/camera/camera_list.hpp"

#include <optional>
#include <string>

#include "device/camera/video_sources.hpp"
#include "platform/com_init_guard.hpp"

namespace tavrinel::device::camera {

Result<std::vector<DeviceInfo>, CaptureError> list_cameras() {
    std::int32_t entered = S_OK;
    auto com = platform::ComInitGuard::enter_multithreaded(&entered);
    if (!com) return Err(call_failed(entered, "CoInitializeEx"));
    auto sources = enumerate_video_sources();
    if (!sources.ok()) return Err(sources.error());

    std::vector<DeviceInfo> cameras;
    for (std::size_t position = 0; position < sources.value().size(); ++position) {
        IMFActivate& source = *sources.value()[position].get();
        std::optional<std::string> link =
            read_string(source, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK);
        if (!link) continue;
        std::string name = read_string(source, MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME).value_or("");
        cameras.push_back({DeviceId(DeviceId::Tag::MfSymlink, std::move(*link)), std::move(name),
                           static_cast<std::uint32_t>(position), false, DeviceKind::Camera});
    }
    return cameras;
}

}  // namespace tavrinel::device::camera

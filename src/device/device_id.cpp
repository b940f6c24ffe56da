#include "device/device_id.hpp"

#include "core/fault.hpp"

namespace tavrinel::device {

namespace {

constexpr DeviceId::Tag kTagsInParseOrder[] = {DeviceId::Tag::Wasapi, DeviceId::Tag::MfSymlink,
                                               DeviceId::Tag::DxgiOutput, DeviceId::Tag::PipeWire};

}  // namespace

std::string_view DeviceId::prefix(Tag tag) {
    switch (tag) {
        case Tag::Wasapi: return "wasapi:";
        case Tag::MfSymlink: return "mf-symlink:";
        case Tag::DxgiOutput: return "dxgi-output:";
        case Tag::PipeWire: return "pipewire:";
    }
    raise_fault("DeviceId tag outside its values");
}

Result<DeviceId, DeviceIdError> DeviceId::parse(std::string_view text) {
    for (Tag tag : kTagsInParseOrder) {
        const std::string_view p = prefix(tag);
        if (text.starts_with(p)) return DeviceId(tag, std::string(text.substr(p.size())));
    }
    return Err(DeviceIdError(std::string(text)));
}

std::string DeviceId::text() const {
    std::string out(prefix(tag_));
    out += native_;
    return out;
}

}  // namespace tavrinel::device

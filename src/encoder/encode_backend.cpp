#include "encoder/encode_backend.hpp"

#include "core/fault.hpp"

namespace tavrinel::encoder {

std::string_view encode_backend_name(EncodeBackend backend) {
    switch (backend) {
        case EncodeBackend::Os: return "Os";
        case EncodeBackend::Nvenc: return "Nvenc";
        case EncodeBackend::QuickSync: return "QuickSync";
        case EncodeBackend::Amf: return "Amf";
        case EncodeBackend::Vulkan: return "Vulkan";
        case EncodeBackend::Software: return "Software";
    }
    raise_fault("EncodeBackend outside its values");
}

std::string_view encode_path_name(EncodePath path) {
    switch (path) {
        case EncodePath::ZeroCopy: return "ZeroCopy";
        case EncodePath::GpuCopy: return "GpuCopy";
        case EncodePath::CpuUpload: return "CpuUpload";
        case EncodePath::Readback: return "Readback";
        case EncodePath::Software: return "Software";
    }
    raise_fault("EncodePath outside its values");
}

}  // namespace tavrinel::encoder

#include "encoder/encode_backend.hpp"

#include "core/fault.hpp"

namespace tavrinel::encoder {

std::string_view encode_backend_name(EncodeBackend backend) {
    switch (backend) {
#define TAVRINEL_BACKEND_NAME(Name, backend, preference, Encoder, paths) \
    case EncodeBackend::Name: return #Name;
        TAVRINEL_VIDEO_ENCODE_BACKENDS(TAVRINEL_BACKEND_NAME)
#undef TAVRINEL_BACKEND_NAME
    }
    raise_fault("EncodeBackend outside its values");
}

std::uint32_t encode_backend_number(EncodeBackend backend) {
    switch (backend) {
#define TAVRINEL_BACKEND_NUMBER(Name, backend, preference, Encoder, paths) \
    case EncodeBackend::Name: return backend;
        TAVRINEL_VIDEO_ENCODE_BACKENDS(TAVRINEL_BACKEND_NUMBER)
#undef TAVRINEL_BACKEND_NUMBER
    }
    raise_fault("EncodeBackend outside its values");
}

std::optional<EncodeBackend> backend_of(BackendPreference preference) {
    switch (preference) {
#define TAVRINEL_BACKEND_OF(Name, backend, preference, Encoder, paths) \
    case BackendPreference::Name: return EncodeBackend::Name;
        TAVRINEL_VIDEO_ENCODE_BACKENDS(TAVRINEL_BACKEND_OF)
#undef TAVRINEL_BACKEND_OF
        case BackendPreference::Auto:
        case BackendPreference::AutoWithVendors: return std::nullopt;
    }
    raise_fault("BackendPreference outside its values");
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

std::uint8_t encode_path_number(EncodePath path) {
    switch (path) {
        case EncodePath::ZeroCopy: return 0;
        case EncodePath::GpuCopy: return 1;
        case EncodePath::CpuUpload: return 2;
        case EncodePath::Readback: return 3;
        case EncodePath::Software: return 4;
    }
    raise_fault("EncodePath outside its values");
}

}  // namespace tavrinel::encoder

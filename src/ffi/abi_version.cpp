// The three ABI-version exports: no argument, no other work, never fail.

#include "ffi/family.hpp"
#include "tavrinel/tavrinel.h"

using namespace tavrinel::ffi;

extern "C" {

TAVRINEL_API std::uint32_t tavrinel_container_ffi_abi_version(void) noexcept {
    return ContainerFamily::kAbiVersion;
}

TAVRINEL_API std::uint32_t tavrinel_device_ffi_abi_version(void) noexcept {
    return DeviceFamily::kAbiVersion;
}

TAVRINEL_API std::uint32_t tavrinel_pipeline_ffi_abi_version(void) noexcept {
    return PipelineFamily::kAbiVersion;
}

}

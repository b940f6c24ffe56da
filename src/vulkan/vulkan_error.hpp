#pragma once
// The error of the Vulkan steps that decoding and encoding share (the loader, the instance, the
// list of GPUs, calls and commands of the device, memory), with its display text, and its one
// mapping into the error of a codec family (DecodeError, EncodeError).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fault.hpp"
#include "vulkan/vulkan_loader_error.hpp"
#include "vulkan/vulkan_names.hpp"

namespace tavrinel::vulkan {

class VulkanError {
public:
    enum class Kind : std::uint8_t {
        Loader = 0,
        CreateInstance = 1,
        EnumeratePhysicalDevices = 2,
        CallFailed = 3,
        CodedExtentOutOfBounds = 4,
        NoMemoryType = 5,
        // A command the backend calls that the loader or the device resolved to NULL: the backend
        // answers instead of calling it.
        CommandUnavailable = 6,
    };

    // The requested coded extent against the driver's bounds.
    struct CodedExtent {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t min_width = 0;
        std::uint32_t min_height = 0;
        std::uint32_t max_width = 0;
        std::uint32_t max_height = 0;
        std::uint32_t granularity_width = 0;
        std::uint32_t granularity_height = 0;

        friend bool operator==(const CodedExtent&, const CodedExtent&) = default;
    };

    VulkanError() = default;

    // The loader's own error: its reason, and the system's code of a failed load (GetLastError on
    // Windows), 0 when there is none.
    static VulkanError loader(const VulkanLoaderError& error);
    static VulkanError create_instance(VkResultCode result);
    static VulkanError enumerate_physical_devices(VkResultCode result);
    // `call`: the call's fixed name, e.g. "vkCreateDevice".
    static VulkanError call_failed(const char* call, VkResultCode result);
    static VulkanError coded_extent_out_of_bounds(const CodedExtent& extent);
    static VulkanError no_memory_type(std::uint32_t type_bits, std::uint32_t required_properties);
    // `command`: the command's fixed name, e.g. "vkQueueSubmit2".
    static VulkanError command_unavailable(const char* command);

    Kind kind() const { return kind_; }
    VkResultCode result() const { return result_; }
    // Loader: the system's code of the failed load, 0 when there is none.
    std::uint32_t system_code() const { return system_code_; }
    // The loader's reason, or the failed call's or missing command's name; empty for the rest.
    std::string_view text() const { return text_; }
    std::string message() const;

    friend bool operator==(const VulkanError&, const VulkanError&) = default;

private:
    explicit VulkanError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::Loader;
    VkResultCode result_ = 0;
    std::uint32_t system_code_ = 0;
    std::string_view text_;
    std::array<std::uint32_t, 8> words_{};  // the extent, or the type bits and flags
};

// VK_ERROR_DEVICE_LOST: the device is gone and every later command on it fails.
inline constexpr VkResultCode kDeviceLost = -4;

// The error as a codec family's (`Error`: a BackendError of the codec kinds): Unsupported for a
// machine or driver that cannot do the job, InvalidInput for a size outside the driver's bounds,
// BackendFailure for a failure on the way, the family's lost-device kind for a lost device. A
// failed call keeps its VkResult and name, a missing command its name, a loader that did not load
// the system's code of the failure where there is one.
template <class Error>
Error to_codec_error(const VulkanError& error) {
    using Kind = VulkanError::Kind;
    switch (error.kind()) {
        case Kind::Loader:
            if (error.system_code() == 0) return Error::unsupported().at(error.text());
            return Error::unsupported().with_cause(static_cast<std::int32_t>(error.system_code()), error.text());
        case Kind::CreateInstance: return Error::unsupported().with_cause(error.result(), "vkCreateInstance");
        case Kind::EnumeratePhysicalDevices:
            return Error::unsupported().with_cause(error.result(), "vkEnumeratePhysicalDevices");
        case Kind::CallFailed:
            return (error.result() == kDeviceLost ? Error(Error::Family::kLostDevice) : Error::backend_failure())
                .with_cause(error.result(), error.text());
        case Kind::CodedExtentOutOfBounds: return Error::invalid_input().at("vkGetPhysicalDeviceVideoCapabilitiesKHR");
        case Kind::NoMemoryType: return Error::backend_failure().at("vkGetPhysicalDeviceMemoryProperties");
        case Kind::CommandUnavailable: return Error::unsupported().at(error.text());
    }
    raise_fault("VulkanError outside its kinds");
}

}  // namespace tavrinel::vulkan

#pragma once
// Why the Vulkan loader library could not be used: it did not load (with the system's error code:
// GetLastError on Windows, 0 on Linux where dlopen has none), it lacks its one entry point, or it
// resolves a command the caller needs to NULL.

#include <cstdint>

namespace tavrinel::vulkan {

class VulkanLoaderError {
public:
    enum class Kind : std::uint8_t {
        NotLoaded = 0,
        NoEntryPoint = 1,
        MissingCommand = 2,
    };

    static VulkanLoaderError not_loaded(std::uint32_t system_code) { return {Kind::NotLoaded, system_code}; }
    static VulkanLoaderError no_entry_point() { return {Kind::NoEntryPoint, 0}; }
    static VulkanLoaderError missing_command() { return {Kind::MissingCommand, 0}; }

    Kind kind() const { return kind_; }
    std::uint32_t system_code() const { return system_code_; }
    // A fixed text: "the Vulkan loader library could not be loaded", ...
    const char* reason() const;

    friend bool operator==(const VulkanLoaderError&, const VulkanLoaderError&) = default;

private:
    VulkanLoaderError(Kind kind, std::uint32_t code) : kind_(kind), system_code_(code) {}
    Kind kind_;
    std::uint32_t system_code_;
};

}  // namespace tavrinel::vulkan

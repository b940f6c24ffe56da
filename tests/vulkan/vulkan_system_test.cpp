// The shared Vulkan core's loader against the machine, and a loader of ours: libraries that cannot
// serve as the loader.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "decoder/decode_error.hpp"
#include "platform/dyn_lib.hpp"
#include "vulkan/vulkan_error.hpp"
#include "vulkan/vulkan_instance.hpp"
#include "vulkan/vulkan_loader.hpp"
#include "vulkan/vulkan_probe.hpp"

namespace tavrinel::vulkan {
namespace {

#ifdef _WIN32
constexpr const char* kNoSuchLibrary = "tavrinel-no-vulkan-here.dll";
constexpr const char* kLibraryWithoutVulkan = "kernel32.dll";
#else
constexpr const char* kNoSuchLibrary = "libtavrinel-no-vulkan-here.so.1";
constexpr const char* kLibraryWithoutVulkan = "libm.so.6";
#endif

// The probe's answer for each library that cannot serve as the loader; the probe's instance is
// destroyed again when the loader lacks a command.
TEST(VulkanLoader, LibraryThatCannotBeUsed) {
    // Held open so that the count of live instances outlives the probe's own load.
    const auto vulkan_1_0 = platform::DynLib::open(TAVRINEL_FAKE_VULKAN_LOADER);
    ASSERT_TRUE(vulkan_1_0.ok());
    const auto live_instances =
        vulkan_1_0.value().function<std::int32_t (*)()>("tavrinel_fake_vulkan_loader_live_instances");
    ASSERT_NE(live_instances, nullptr);
    const struct {
        const char* name;
        const char* library;
        VulkanLoaderError::Kind kind;
    } cases[] = {
        {"no such library", kNoSuchLibrary, VulkanLoaderError::Kind::NotLoaded},
        {"a library without the entry point", kLibraryWithoutVulkan, VulkanLoaderError::Kind::NoEntryPoint},
        {"a loader of Vulkan 1.0", TAVRINEL_FAKE_VULKAN_LOADER, VulkanLoaderError::Kind::MissingCommand},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = list_video_devices(c.library, "tavrinel-vulkan-test");
        ASSERT_FALSE(probe.ok());
        ASSERT_EQ(probe.error().kind(), VulkanProbeError::Kind::Loader);
        const VulkanLoaderError& loader = probe.error().loader_error();
        EXPECT_EQ(loader.kind(), c.kind);
#ifdef _WIN32
        // The system's own code comes along: ERROR_MOD_NOT_FOUND.
        if (c.kind == VulkanLoaderError::Kind::NotLoaded) {
            EXPECT_EQ(loader.system_code(), 126u);
        }
#endif
        EXPECT_EQ(probe.error().message(), std::string("failed to load the Vulkan loader: ") + loader.reason());
        const VulkanError error = VulkanError::loader(loader.reason(), loader.system_code());
        EXPECT_EQ(error.message(), probe.error().message());
        const auto decode_error = to_codec_error<decoder::DecodeError>(error);
        EXPECT_EQ(decode_error.kind(), decoder::DecodeError::Kind::Unsupported);
#ifdef _WIN32
        // The codec error keeps the system's code on its way to the caller.
        if (c.kind == VulkanLoaderError::Kind::NotLoaded) {
            EXPECT_EQ(decode_error.native_code(), 126);
            EXPECT_EQ(to_codec_error<decoder::DecodeError>(probe.error().vulkan()).native_code(), 126);
        }
#endif
    }
    EXPECT_EQ(std::string(VulkanLoaderError::missing_command().reason()),
              "the Vulkan loader lacks a command that is needed");
    EXPECT_EQ(live_instances(), 0);
    // The instance itself names the command it lacks: the first that Vulkan 1.1 added.
    auto loader = VulkanLoader::load(TAVRINEL_FAKE_VULKAN_LOADER);
    ASSERT_TRUE(loader.ok());
    auto instance = VulkanInstance::create(loader.value(), "tavrinel-vulkan-test");
    ASSERT_FALSE(instance.ok());
    EXPECT_EQ(instance.error().kind(), VulkanError::Kind::CommandUnavailable);
    EXPECT_EQ(instance.error().message(), "vkGetPhysicalDeviceFeatures2 is not available");
    EXPECT_EQ(live_instances(), 0);
}

}  // namespace
}  // namespace tavrinel::vulkan

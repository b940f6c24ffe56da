// The shared Vulkan core's loader against the machine: libraries that cannot serve as the loader.

#include <gtest/gtest.h>

#include "decoder/decode_error.hpp"
#include "vulkan/vulkan_error.hpp"
#include "vulkan/vulkan_loader.hpp"

namespace tavrinel::vulkan {
namespace {

#ifdef _WIN32
constexpr const char* kNoSuchLibrary = "tavrinel-no-vulkan-here.dll";
constexpr const char* kLibraryWithoutVulkan = "kernel32.dll";
#else
constexpr const char* kNoSuchLibrary = "libtavrinel-no-vulkan-here.so.1";
constexpr const char* kLibraryWithoutVulkan = "libm.so.6";
#endif

TEST(VulkanLoader, LibraryThatCannotBeUsed) {
    const struct {
        const char* name;
        const char* library;
        VulkanLoaderError::Kind kind;
    } cases[] = {
        {"no such library", kNoSuchLibrary, VulkanLoaderError::Kind::NotLoaded},
        {"a library without the entry point", kLibraryWithoutVulkan, VulkanLoaderError::Kind::NoEntryPoint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto loader = VulkanLoader::load(c.library);
        ASSERT_FALSE(loader.ok());
        EXPECT_EQ(loader.error().kind(), c.kind);
#ifdef _WIN32
        // The system's own code comes along: ERROR_MOD_NOT_FOUND.
        if (c.kind == VulkanLoaderError::Kind::NotLoaded) {
            EXPECT_EQ(loader.error().system_code(), 126u);
        }
#endif
        const VulkanError error = VulkanError::loader(loader.error().reason(), loader.error().system_code());
        EXPECT_EQ(error.message().rfind("failed to load the Vulkan loader: ", 0), 0u);
        const auto decode_error = to_codec_error<decoder::DecodeError>(error);
        EXPECT_EQ(decode_error.kind(), decoder::DecodeError::Kind::Unsupported);
#ifdef _WIN32
        // The codec error keeps the system's code on its way to the caller.
        if (c.kind == VulkanLoaderError::Kind::NotLoaded) {
            EXPECT_EQ(decode_error.native_code(), 126);
        }
#endif
    }
}

}  // namespace
}  // namespace tavrinel::vulkan

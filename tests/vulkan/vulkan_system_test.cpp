// The shared Vulkan core's loader against the machine, and a loader of ours: libraries that cannot
// serve as the loader, as the core and each of its callers report them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "decoder/decode_error.hpp"
#include "decoder/vulkan/vulkan_decoder.hpp"
#include "encoder/vulkan/encode_device.hpp"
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

// The system's code of a load of the library that is not there: ERROR_MOD_NOT_FOUND on Windows,
// 0 on Linux, where dlopen answers only a text.
std::uint32_t code_of_missing_library() {
    const auto load = platform::DynLib::open(kNoSuchLibrary);
    TAV_CHECK(!load.ok());
    return load.error().system_code;
}

// The probe's answer for each library that cannot serve as the loader; the probe's instance is
// destroyed again when the loader lacks a command.
TEST(VulkanLoader, LibraryThatCannotBeUsed) {
    // Held open so that the count of live instances outlives the probe's own load.
    const auto vulkan_1_0 = platform::DynLib::open(TAVRINEL_FAKE_VULKAN_LOADER);
    ASSERT_TRUE(vulkan_1_0.ok());
    const auto live_instances =
        vulkan_1_0.value().function<std::int32_t (*)()>("tavrinel_fake_vulkan_loader_live_instances");
    ASSERT_NE(live_instances, nullptr);
    const std::uint32_t missing = code_of_missing_library();
#ifdef _WIN32
    EXPECT_EQ(missing, 126u);
#endif
    const struct {
        const char* name;
        const char* library;
        VulkanLoaderError loader;
    } cases[] = {
        {"no such library", kNoSuchLibrary, VulkanLoaderError::not_loaded(missing)},
        {"a library without the entry point", kLibraryWithoutVulkan, VulkanLoaderError::no_entry_point()},
        {"a loader of Vulkan 1.0", TAVRINEL_FAKE_VULKAN_LOADER, VulkanLoaderError::missing_command()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = list_video_devices(c.library, "tavrinel-vulkan-test");
        ASSERT_FALSE(probe.ok());
        ASSERT_EQ(probe.error().kind(), VulkanProbeError::Kind::Loader);
        // The loader's reason and the system's code, both.
        const VulkanError error = VulkanError::loader(c.loader);
        EXPECT_EQ(probe.error().vulkan(), error);
        EXPECT_EQ(probe.error().message(), std::string("failed to load the Vulkan loader: ") + c.loader.reason());
        const auto decode_error = to_codec_error<decoder::DecodeError>(error);
        EXPECT_EQ(decode_error.kind(), decoder::DecodeError::Kind::Unsupported);
        // The codec error keeps the system's code on its way to the caller.
        const auto code = c.loader.system_code();
        EXPECT_EQ(decode_error.native_code(), code == 0 ? std::nullopt : std::optional(static_cast<std::int32_t>(code)));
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

// Each caller that reaches Vulkan (the decoder's open, the encoder's instance, the probes) reports
// a loader that did not load with the loader's reason and the system's code.
TEST(VulkanLoader, EveryCallerKeepsTheSystemsCode) {
    const VulkanError missing = VulkanError::loader(VulkanLoaderError::not_loaded(code_of_missing_library()));
    auto opened = open_vulkan_instance(kNoSuchLibrary, "tavrinel-vulkan-test");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), missing);

    auto decoding = decoder::vulkan::VulkanDecoder::open(decoder::VideoDecodeConfig{}, kNoSuchLibrary);
    ASSERT_FALSE(decoding.ok());
    const auto unsupported = to_codec_error<decoder::DecodeError>(missing);
    EXPECT_EQ(decoding.error(), unsupported);
    EXPECT_EQ(decoding.error().step(), unsupported.step());
    EXPECT_EQ(decoding.error().native_code(), unsupported.native_code());

    auto encoding = encoder::vulkan::create_encode_instance(kNoSuchLibrary);
    ASSERT_FALSE(encoding.ok());
    EXPECT_EQ(encoding.error().vulkan(), missing);

    auto probe = list_video_devices(kNoSuchLibrary, "tavrinel-vulkan-test");
    ASSERT_FALSE(probe.ok());
    EXPECT_EQ(probe.error().vulkan(), missing);
}

}  // namespace
}  // namespace tavrinel::vulkan

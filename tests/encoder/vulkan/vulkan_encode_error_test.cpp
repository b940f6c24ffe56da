// The Vulkan encoder's error texts (those of the shared core's steps among them) and their
// conversion into the encode error kinds.

#include <gtest/gtest.h>

#include <string>

#include "encoder/vulkan/vulkan_encode_api.hpp"
#include "encoder/vulkan/vulkan_encode_error.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

using ::tavrinel::vulkan::VulkanLoaderError;
using Kind = EncodeError::Kind;

TEST(VulkanEncodeError, TextsAndEncodeErrors) {
    struct Case {
        VulkanEncodeError error;
        std::string text;
        Kind kind;
        std::string_view step;  // the step the encode error names
    };
    const Case cases[] = {
        {VulkanError::loader(VulkanLoaderError::not_loaded(0)),
         "failed to load the Vulkan loader: the Vulkan loader library could not be loaded", Kind::Unsupported,
         "the Vulkan loader library could not be loaded"},
        {VulkanError::create_instance(-9), "vkCreateInstance failed: ERROR_INCOMPATIBLE_DRIVER", Kind::Unsupported,
         "vkCreateInstance"},
        {VulkanError::enumerate_physical_devices(5), "vkEnumeratePhysicalDevices failed: INCOMPLETE",
         Kind::Unsupported, "vkEnumeratePhysicalDevices"},
        {VulkanEncodeError::no_encode_queue(VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR),
         "no physical device advertises a VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR queue family", Kind::Unsupported,
         "vkGetPhysicalDeviceQueueFamilyProperties2"},
        {VulkanError::call_failed("vkCreateDevice", -7), "vkCreateDevice failed: ERROR_EXTENSION_NOT_PRESENT",
         Kind::BackendFailure, "vkCreateDevice"},
        {VulkanError::call_failed("vkQueueSubmit2", -123456), "vkQueueSubmit2 failed: -123456",
         Kind::BackendFailure, "vkQueueSubmit2"},
        {VulkanError::call_failed("vkWaitForFences", -4), "vkWaitForFences failed: ERROR_DEVICE_LOST", Kind::DeviceLost,
         "vkWaitForFences"},
        {VulkanEncodeError::no_image_format(0x4000),
         "driver reported no VK_KHR_video_encode_queue image format for usage VIDEO_ENCODE_SRC_KHR", Kind::Unsupported,
         "vkGetPhysicalDeviceVideoFormatPropertiesKHR"},
        {VulkanEncodeError::no_image_format(0xC002 | 0x80000000u),
         "driver reported no VK_KHR_video_encode_queue image format for usage TRANSFER_DST | VIDEO_ENCODE_SRC_KHR | "
         "VIDEO_ENCODE_DPB_KHR | 0x80000000",
         Kind::Unsupported, "vkGetPhysicalDeviceVideoFormatPropertiesKHR"},
        {VulkanEncodeError::no_image_format(0),
         "driver reported no VK_KHR_video_encode_queue image format for usage (empty)", Kind::Unsupported,
         "vkGetPhysicalDeviceVideoFormatPropertiesKHR"},
        {VulkanEncodeError::min_extent_not_aligned(8, 24), "driver's reported min coded extent 8x24 is not macroblock-aligned",
         Kind::Unsupported, "vkGetPhysicalDeviceVideoCapabilitiesKHR"},
        {VulkanError::coded_extent_out_of_bounds({4097, 64, 16, 16, 4096, 4096, 16, 16}),
         "requested 4097x64 outside driver-reported coded-extent bounds 16x16..=4096x4096 (granularity 16x16)",
         Kind::InvalidInput, "vkGetPhysicalDeviceVideoCapabilitiesKHR"},
        {VulkanError::no_memory_type(0x1a, 6),
         "no memory type matches requirements (type_bits=0x1a, required=HOST_VISIBLE | HOST_COHERENT)",
         Kind::BackendFailure, "vkGetPhysicalDeviceMemoryProperties"},
        {VulkanError::command_unavailable("vkCmdEncodeVideoKHR"), "vkCmdEncodeVideoKHR is not available",
         Kind::Unsupported, "vkCmdEncodeVideoKHR"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.message(), c.text);
        EXPECT_EQ(VulkanEncodeError::to_encode_error(c.error).kind(), c.kind) << c.text;
        EXPECT_EQ(VulkanEncodeError::to_encode_error(c.error).step(), c.step) << c.text;
    }
    const EncodeError failed = VulkanEncodeError::to_encode_error(VulkanError::call_failed("vkMapMemory (dst)", -5));
    EXPECT_EQ(failed.native_code(), -5);
    EXPECT_EQ(failed.step(), "vkMapMemory (dst)");
    // A loader that did not load keeps the system's code (ERROR_MOD_NOT_FOUND), or none without one.
    const EncodeError not_loaded = VulkanEncodeError::to_encode_error(VulkanError::loader(VulkanLoaderError::not_loaded(126)));
    EXPECT_EQ(not_loaded.native_code(), 126);
    EXPECT_EQ(not_loaded.step(), "the Vulkan loader library could not be loaded");
    EXPECT_EQ(VulkanEncodeError::to_encode_error(VulkanError::loader(VulkanLoaderError::no_entry_point())).native_code(),
              std::nullopt);
}

}  // namespace
}  // namespace tavrinel::encoder::vulkan

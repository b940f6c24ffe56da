// Vulkan values as the error texts write them: results by their registry names, flags by the
// names of their set bits.

#include <gtest/gtest.h>

#include "vulkan/vulkan_names.hpp"

namespace tavrinel::vulkan {
namespace {

TEST(VulkanNames, RegistryResultsIncludingTheVideoOnes) {
    const struct {
        VkResultCode value;
        const char* name;
    } results[] = {
        {0, "SUCCESS"},
        {1, "NOT_READY"},
        {-2, "ERROR_OUT_OF_DEVICE_MEMORY"},
        {-13, "ERROR_UNKNOWN"},
        {-1000011001, "ERROR_VALIDATION_FAILED"},
        {-1000023000, "ERROR_IMAGE_USAGE_NOT_SUPPORTED_KHR"},
        {-1000023001, "ERROR_VIDEO_PICTURE_LAYOUT_NOT_SUPPORTED_KHR"},
        {-1000023002, "ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR"},
        {-1000023003, "ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR"},
        {-1000023004, "ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR"},
        {-1000023005, "ERROR_VIDEO_STD_VERSION_NOT_SUPPORTED_KHR"},
        {-1000299000, "ERROR_INVALID_VIDEO_STD_PARAMETERS_KHR"},
        {1000001003, "SUBOPTIMAL_KHR"},
        {-1000483000, "ERROR_NOT_ENOUGH_SPACE_KHR"},
    };
    for (const auto& r : results) EXPECT_EQ(vk_result_text(r.value), r.name) << r.value;
    EXPECT_FALSE(vk_result_name(6).has_value());
    EXPECT_EQ(vk_result_text(6), "6");
    EXPECT_EQ(vk_result_text(-2147483647 - 1), "-2147483648");
}

TEST(VulkanNames, FlagsInBitOrder) {
    EXPECT_EQ(image_usage_names(0x1400), "VIDEO_DECODE_DST_KHR | VIDEO_DECODE_DPB_KHR");
    EXPECT_EQ(image_usage_names(0x1 | 0x2 | 0x400), "TRANSFER_SRC | TRANSFER_DST | VIDEO_DECODE_DST_KHR");
    EXPECT_EQ(image_usage_names(0), "");
    EXPECT_EQ(memory_property_names(0x1), "DEVICE_LOCAL");
    EXPECT_EQ(memory_property_names(0x6), "HOST_VISIBLE | HOST_COHERENT");
    EXPECT_EQ(memory_property_names(0x40 | 0x8), "HOST_CACHED | DEVICE_COHERENT_AMD");
}

TEST(VulkanNames, VideoCodecOperations) {
    EXPECT_EQ(video_codec_operation_text(0x2), "VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR");
    EXPECT_EQ(video_codec_operation_text(0x40000), "VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR");
    // Two operations at once, or none, name no one operation.
    EXPECT_EQ(video_codec_operation_text(0x3), "0x3");
    EXPECT_EQ(video_codec_operation_text(0), "0x0");
}

}  // namespace
}  // namespace tavrinel::vulkan

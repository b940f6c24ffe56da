// The Vulkan encoder against the machine's own Vulkan: the system loader with Mesa's software
// device (lavapipe), which has no video queue family, and a machine without the loader.

#include <gtest/gtest.h>

#include <algorithm>

#include "encoder/vulkan/encode_device.hpp"
#include "encoder/vulkan/vulkan_encode_probe.hpp"
#include "encoder/vulkan/vulkan_encode_session.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

#ifdef _WIN32
constexpr const char* kNoSuchLibrary = "tavrinel-no-vulkan-here.dll";
#else
constexpr const char* kNoSuchLibrary = "libtavrinel-no-vulkan-here.so.1";
#endif

TEST(VulkanEncodeOnThisMachine, MachineWithoutTheLoader) {
    auto instance = create_encode_instance(kNoSuchLibrary);
    ASSERT_FALSE(instance.ok());
    EXPECT_EQ(instance.error().vulkan().kind(), VulkanError::Kind::Loader);
    EXPECT_EQ(VulkanEncodeError::to_encode_error(instance.error()).kind(), EncodeError::Kind::Unsupported);
    auto probe = probe_vulkan_encode(kNoSuchLibrary);
    ASSERT_FALSE(probe.ok());
    EXPECT_EQ(probe.error().message(), "failed to load the Vulkan loader: the Vulkan loader library could not be loaded");
}

// The software device has no encode family: the choice names the codec asked, and every codec's
// open answers Unsupported without ever asking it for video capabilities (which would end the
// process).
TEST(VulkanEncodeOnThisMachine, SoftwareDeviceOffersNoEncodeQueue) {
    auto instance = create_encode_instance();
    ASSERT_TRUE(instance.ok()) << instance.error().message();
    const struct {
        EncodeCodec codec;
        const char* text;
    } cases[] = {
        {EncodeCodec::H264, "no physical device advertises a VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR queue family"},
        {EncodeCodec::Hevc, "no physical device advertises a VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR queue family"},
        {EncodeCodec::Av1, "no physical device advertises a VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR queue family"},
    };
    for (const auto& [codec, text] : cases) {
        auto choice = select_encode_queue_family(*instance.value(), encode_operation(codec));
        ASSERT_FALSE(choice.ok());
        EXPECT_EQ(choice.error().kind(), VulkanEncodeError::Kind::NoEncodeQueue);
        EXPECT_EQ(choice.error().message(), text);

        VideoEncodeConfig config;
        config.codec = codec_of(codec);
        config.width = 1280;
        config.height = 720;
        config.time_base_den = 30;
        config.time_base_num = 1;
        config.keyframe_interval = 30;
        config.cpu_upload = 1;
        auto opened = VulkanEncodeSession::open(config);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind(), EncodeError::Kind::Unsupported);
    }
}

TEST(VulkanEncodeOnThisMachine, ProbeListsTheCpuDeviceWithoutEncode) {
    auto probe = probe_vulkan_encode();
    ASSERT_TRUE(probe.ok()) << probe.error().message();
    const auto cpu = std::find_if(probe.value().begin(), probe.value().end(),
                                  [](const VulkanEncodeCapability& c) { return c.device_type == 4; });
    ASSERT_NE(cpu, probe.value().end());
    EXPECT_FALSE(cpu->name.empty());
    EXPECT_FALSE(cpu->h264_supported);
    EXPECT_FALSE(cpu->h265_supported);
}

}  // namespace
}  // namespace tavrinel::encoder::vulkan

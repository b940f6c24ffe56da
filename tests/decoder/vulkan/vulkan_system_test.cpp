// The Vulkan decoder's choice of GPU, open and probe against the machine's own Vulkan:
// the system loader with Mesa's software device (lavapipe), which has no video queue family.

#include <gtest/gtest.h>

#include <algorithm>

#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/vulkan_decode_probe.hpp"
#include "decoder/vulkan/vulkan_decoder.hpp"
#include "decoder/vulkan/vulkan_device.hpp"
#include "vulkan/vulkan_instance.hpp"
#include "vulkan/vulkan_loader.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

#ifdef _WIN32
constexpr const char* kNoSuchLibrary = "tavrinel-no-vulkan-here.dll";
#else
constexpr const char* kNoSuchLibrary = "libtavrinel-no-vulkan-here.so.1";
#endif

TEST(VulkanProbe, MachineWithoutTheLoader) {
    auto probe = probe_vulkan_decode(kNoSuchLibrary);
    ASSERT_FALSE(probe.ok());
    EXPECT_EQ(probe.error().kind(), VulkanProbeError::Kind::Loader);
    EXPECT_EQ(probe.error().message(), "failed to load the Vulkan loader: the Vulkan loader library could not be loaded");
}

// The software device has no decode family: the choice answers NoDecodeQueue (Unsupported), naming
// the codec asked, and never asks it for video capabilities, which would end the process.
TEST(VulkanOnThisMachine, SoftwareDeviceOffersNoDecodeQueue) {
    auto loader = VulkanLoader::load();
    ASSERT_TRUE(loader.ok()) << loader.error().reason();
    EXPECT_NE(loader.value()->commands().enumerate_instance_version, nullptr);
    auto instance = VulkanInstance::create(loader.value(), kDecoderApplicationName);
    ASSERT_TRUE(instance.ok()) << instance.error().message();
    auto devices = enumerate_physical_devices(*instance.value());
    ASSERT_TRUE(devices.ok()) << devices.error().message();
    EXPECT_FALSE(devices.value().empty());
    const struct {
        VkVideoCodecOperationFlagBitsKHR operation;
        const char* text;
    } cases[] = {
        {VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR,
         "no physical device advertises a VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR queue family"},
        {VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR,
         "no physical device advertises a VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR queue family"},
        {VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR,
         "no physical device advertises a VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR queue family"},
    };
    for (const auto& c : cases) {
        auto choice = select_decode_queue_family(*instance.value(), c.operation, DecodeQueueNeeds::DecodeAndCopy);
        ASSERT_FALSE(choice.ok());
        EXPECT_EQ(choice.error().kind(), VulkanDecodeError::Kind::NoDecodeQueue);
        EXPECT_EQ(choice.error().message(), c.text);
        EXPECT_EQ(VulkanDecodeError::to_decode_error(choice.error()).kind(), DecodeError::Kind::Unsupported);
    }
}

// The decoder's whole open on the same machine: Unsupported for every codec, whether it is asked
// for pictures in memory or on the GPU.
TEST(VulkanOnThisMachine, DecoderOpenIsUnsupported) {
    for (const Codec codec : {Codec::H264, Codec::Hevc, Codec::Av1}) {
        for (const bool cpu_output : {true, false}) {
            SCOPED_TRACE(static_cast<int>(codec) * 2 + cpu_output);
            VideoDecodeConfig config;
            config.codec = codec;
            config.cpu_output = cpu_output;
            auto opened = VulkanDecoder::open(config);
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().kind(), DecodeError::Kind::Unsupported);
        }
    }
}

TEST(VulkanOnThisMachine, ProbeListsTheCpuDeviceWithoutDecode) {
    auto probe = probe_vulkan_decode();
    ASSERT_TRUE(probe.ok()) << probe.error().message();
    const auto cpu = std::find_if(probe.value().begin(), probe.value().end(),
                                  [](const VulkanDecodeCapability& c) { return c.device_type == 4; });
    ASSERT_NE(cpu, probe.value().end());
    EXPECT_NE(cpu->device_name.find("llvmpipe"), std::string::npos) << cpu->device_name;
    EXPECT_EQ(cpu->h264_family, std::nullopt);
    EXPECT_EQ(cpu->hevc_family, std::nullopt);
    EXPECT_EQ(cpu->av1_family, std::nullopt);
}

}  // namespace
}  // namespace tavrinel::decoder::vulkan

// The Vulkan decoder's way to a device (loader, instance, choice of GPU and decode family,
// capability and format queries, logical device) against the scripted video driver, loaded by the
// system's Vulkan loader with the Khronos validation layer in between: any validation error, any
// rule the driver checks itself, and any object left alive fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "decoder/vulkan/decode_profile.hpp"
#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/scripted_vulkan.hpp"
#include "decoder/vulkan/video_capabilities.hpp"
#include "decoder/vulkan/vulkan_decode_probe.hpp"
#include "decoder/vulkan/vulkan_device.hpp"
#include "vulkan/vulkan_instance.hpp"
#include "vulkan/vulkan_loader.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

using Kind = VulkanDecodeError::Kind;

// Each constant is a single operation bit, so it serves both as the one operation a caller asks
// for and, OR-ed with others, as the mask a queue family announces.
constexpr auto kH264 = VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR;
constexpr auto kHevc = VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR;

// The scripted device's name behind a physical device handle the loader gave.
std::string name_of(const VulkanInstance& vk, VkPhysicalDevice device) {
    VkPhysicalDeviceProperties properties{};
    vk.commands().get_physical_device_properties(device, &properties);
    // The name sits in an array inside the local struct; building the returned string copies it
    // out before the struct is gone.
    return properties.deviceName;
}

// The rig itself: the layer sits between the caller and the driver, and its errors reach the test.
TEST_F(ScriptedVulkan, ValidationErrorsReachTheTest) {
    // Without the layer nobody would object to the bad structure below, so the search for its
    // message could only fail; the test is skipped instead.
    if (!fv::validation_layer_enabled()) GTEST_SKIP() << "the validation layer is not enabled";
    script({fv::video_gpu()});
    {
        auto vk = instance();
        auto devices = enumerate_physical_devices(*vk);
        ASSERT_TRUE(devices.ok());
        ASSERT_EQ(devices.value().size(), 1u);
        VkPhysicalDeviceFeatures2 wrong{};
        // The features structure carries the type tag of the properties structure. That mismatch
        // is the one deliberate error here, and the message looked for below is the layer's rule
        // for exactly this field.
        wrong.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        vk->commands().get_physical_device_features2(devices.value()[0], &wrong);
    }
    // Taking the messages here gives the test the error it provoked on purpose, in a suite where a
    // validation error otherwise counts as a failure.
    const std::vector<std::string> messages = fv::take_validation_messages();
    // The search accepts the rule's identifier anywhere in any message, because the text around it
    // is the layer's own and other messages may come with it.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& line) {
        return line.find("VUID-VkPhysicalDeviceFeatures2-sType-sType") != std::string::npos;
    }));
}

TEST_F(ScriptedVulkan, InstanceAnnouncesTheDecoderAndVulkan13WithNothingElse) {
    auto& driver = script({fv::video_gpu()});
    {
        // The instance lives only in this block, so the driver's record holds its destruction as
        // well as its creation by the time the calls are read.
        auto vk = instance();
        EXPECT_TRUE(vk->extensions().empty());
        EXPECT_TRUE(vk->layers().empty());
    }
    const auto calls = driver.calls_named("vkCreateInstance");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].strings, std::vector<std::string>{"tavrinel-decoder-vulkan-session"});
    // apiVersion, applicationVersion, engineVersion, engine name present
    EXPECT_EQ(calls[0].values, (std::vector<std::uint64_t>{VK_API_VERSION_1_3, 0, 0, 0}));
    // Exactly one destruction, matching the one creation above, shows that the instance went with
    // its handle at the end of the block.
    EXPECT_EQ(driver.calls_named("vkDestroyInstance").size(), 1u);
}

// Builds a GPU whose family 1 is the decode family under test: flags, one queue, and the codec
// operations given. Family 0 stays as the rig made it, so cases that expect family 1 also show
// that family 0 was passed over. By default the decode family takes copies too; passing only the
// decode bit removes that.
fv::FakePhysicalDevice gpu(std::string name, VkVideoCodecOperationFlagsKHR decode_operations,
                           VkQueueFlags decode_flags = VK_QUEUE_VIDEO_DECODE_BIT_KHR | VK_QUEUE_TRANSFER_BIT) {
    fv::FakePhysicalDevice device = fv::video_gpu(std::move(name));
    device.queue_families[1] = {decode_flags, 1, decode_operations};
    return device;
}

// The choice of GPU and family: the first device in the loader's order that qualifies, and on it
// the lowest family.
TEST_F(ScriptedVulkan, DecodeQueueChoice) {
    // This GPU and the next one announce both codecs, so the low API version here, and the absent
    // feature there, are what is left to rule them out.
    fv::FakePhysicalDevice old_api = gpu("below 1.3", kH264 | kHevc);
    old_api.api_version = VK_API_VERSION_1_2;
    fv::FakePhysicalDevice no_sync2 = gpu("no synchronization2", kH264 | kHevc);
    no_sync2.synchronization2 = false;
    fv::FakePhysicalDevice two_families = gpu("two families", kHevc, VK_QUEUE_VIDEO_DECODE_BIT_KHR);
    // The added family lands at index 2. Family 1 decodes HEVC but announces no transfer, while
    // family 2 decodes both codecs and copies, so the two kinds of need give different answers on
    // the same GPU: 1 for decoding only, 2 for decoding and copying.
    two_families.queue_families.push_back({VK_QUEUE_VIDEO_DECODE_BIT_KHR | VK_QUEUE_TRANSFER_BIT, 1, kH264 | kHevc});
    fv::FakePhysicalDevice no_copies = gpu("no family copies", kH264, VK_QUEUE_VIDEO_DECODE_BIT_KHR);
    // Graphics and compute queues take copy commands in Vulkan even without the transfer bit, so
    // family 0 is reduced to sparse binding. With family 1 decode-only as well, no family is left
    // that can copy.
    no_copies.queue_families[0].flags = VK_QUEUE_SPARSE_BINDING_BIT;
    // Each row is one scripted machine, one request and the expected answer. When the device name
    // is null the family number is a filler that is not compared.
    const struct {
        const char* name;
        std::vector<fv::FakePhysicalDevice> devices;
        VkVideoCodecOperationFlagBitsKHR operation;
        DecodeQueueNeeds needs;
        const char* device;  // null: NoDecodeQueue
        std::uint32_t family;
        std::optional<std::uint32_t> copy_family = std::nullopt;  // none: the decode family
    } cases[] = {
        {"one family decodes both codecs: H.264", {gpu("a", kH264 | kHevc)}, kH264, DecodeQueueNeeds::DecodeOnly, "a", 1},
        {"one family decodes both codecs: HEVC", {gpu("a", kH264 | kHevc)}, kHevc, DecodeQueueNeeds::DecodeOnly, "a", 1},
        {"a GPU without the codec is passed over", {gpu("h264 only", kH264), gpu("hevc", kHevc)}, kHevc,
         DecodeQueueNeeds::DecodeOnly, "hevc", 1},
        {"the earliest GPU wins", {gpu("first", kHevc), gpu("second", kHevc)}, kHevc, DecodeQueueNeeds::DecodeOnly,
         "first", 1},
        {"no GPU decodes the codec", {gpu("h264 only", kH264)}, kHevc, DecodeQueueNeeds::DecodeOnly, nullptr, 0},
        {"a GPU below Vulkan 1.3 is passed over", {old_api, gpu("b", kH264)}, kH264, DecodeQueueNeeds::DecodeOnly, "b", 1},
        {"a GPU without synchronization2 is passed over", {no_sync2}, kH264, DecodeQueueNeeds::DecodeOnly, nullptr, 0},
        {"the lowest family, queue flags not looked at", {two_families}, kHevc, DecodeQueueNeeds::DecodeOnly,
         "two families", 1},
        {"CPU output: a decode family that also copies is preferred", {two_families}, kHevc,
         DecodeQueueNeeds::DecodeAndCopy, "two families", 2},
        {"CPU output: a decode family without copy commands copies on the lowest family that takes them",
         {gpu("decode only", kH264, VK_QUEUE_VIDEO_DECODE_BIT_KHR)}, kH264, DecodeQueueNeeds::DecodeAndCopy,
         "decode only", 1, 0},
        {"CPU output: no family takes copies", {no_copies}, kH264, DecodeQueueNeeds::DecodeAndCopy, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver must be scripted before the instance is made, because the GPUs of this case
        // are what the loader then finds. Each case gets a driver script and an instance of its
        // own.
        auto& driver = script(c.devices);
        {
            auto vk = instance();
            auto choice = select_decode_queue_family(*vk, c.operation, c.needs);
            if (c.device == nullptr) {
                ASSERT_FALSE(choice.ok());
                EXPECT_EQ(choice.error().kind(), Kind::NoDecodeQueue);
            } else {
                ASSERT_TRUE(choice.ok()) << choice.error().message();
                // The handle comes from the loader and cannot be known in advance, so the chosen
                // GPU is recognised by its scripted name; that is why rows with several GPUs give
                // each a different one.
                EXPECT_EQ(name_of(*vk, choice.value().physical_device), c.device);
                EXPECT_EQ(choice.value().queue_family, c.family);
                // A row without a copy family expects copies on the decode family itself: the
                // two-family GPU asked to decode and copy gives 2 and 2. The decode-only GPU names
                // its copy family and gives 1 for decoding and 0 for copying.
                EXPECT_EQ(choice.value().copy_family, c.copy_family.value_or(c.family));
            }
        }
        // Each family entry carries the video properties; a device is never asked for video
        // capabilities while choosing.
        for (const fv::RecordedCall& call : driver.calls_named("vkGetPhysicalDeviceQueueFamilyProperties2")) {
            // A chain is the list of structure types linked from one argument, in order. Comparing
            // the whole list catches a missing video structure, an extra one, or a wrong order.
            for (const auto& chain : call.chains) {
                EXPECT_EQ(chain, (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_QUEUE_FAMILY_PROPERTIES_2,
                                                               VK_STRUCTURE_TYPE_QUEUE_FAMILY_VIDEO_PROPERTIES_KHR}));
            }
        }
        EXPECT_TRUE(driver.calls_named("vkGetPhysicalDeviceVideoCapabilitiesKHR").empty());
        // This stands after the block, when the case's instance handle is gone, so that leftovers
        // of one case are not counted against the next.
        check_and_forget();
    }
}

TEST_F(ScriptedVulkan, EnumerationFailureIsReported) {
    auto& driver = script({fv::video_gpu()});
    // The failure is planted in the driver below the loader, so the test covers the whole way up:
    // the driver's result, the loader's answer, the enumeration error, and the error of the queue
    // choice that wraps it.
    driver.fail("vkEnumeratePhysicalDevices", VK_ERROR_INITIALIZATION_FAILED);
    auto vk = instance();
    auto choice = select_decode_queue_family(*vk, kH264, DecodeQueueNeeds::DecodeOnly);
    ASSERT_FALSE(choice.ok());
    // The choice reports its own error type, and the Vulkan error inside keeps the failed step.
    // This separates a failed enumeration from the NoDecodeQueue answer, where the GPUs could be
    // listed but none qualified.
    EXPECT_EQ(choice.error().vulkan().kind(), VulkanError::Kind::EnumeratePhysicalDevices);
    EXPECT_EQ(choice.error().message(), "vkEnumeratePhysicalDevices failed: ERROR_INITIALIZATION_FAILED");
}

TEST_F(ScriptedVulkan, CreateInstanceFailureIsReported) {
    auto& driver = script({fv::video_gpu()});
    // Out of memory is a result the loader hands on from a driver. Other creation failures make it
    // drop the driver and go on, which changes the result the caller sees; ProbeFailures shows
    // that case.
    driver.fail("vkCreateInstance", VK_ERROR_OUT_OF_HOST_MEMORY);
    auto loader = VulkanLoader::load();
    ASSERT_TRUE(loader.ok());
    // The loader and the create call are used directly, because here the failed result itself is
    // what the test needs to look at.
    auto vk = VulkanInstance::create(loader.value(), kDecoderApplicationName);
    ASSERT_FALSE(vk.ok());
    EXPECT_EQ(vk.error().kind(), VulkanError::Kind::CreateInstance);
    // A failed instance creation means that decoding is unsupported, even when the result is out
    // of memory. The same result from a capability query is a backend failure, as
    // CapabilityAndFormatRefusals checks.
    EXPECT_EQ(VulkanDecodeError::to_decode_error(vk.error()).kind(), DecodeError::Kind::Unsupported);
}

// Ties a codec to the two structure types that must appear in its capability query: one in the
// profile passed in, one in the capabilities filled in by the driver.
struct CapabilityCase {
    const char* name;
    Codec codec;
    VkStructureType profile_structure;
    VkStructureType capability_structure;
};

const CapabilityCase kCapabilityCases[] = {
    {"H.264", Codec::H264, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR,
     VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_CAPABILITIES_KHR},
    {"HEVC", Codec::Hevc, VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_PROFILE_INFO_KHR,
     VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_CAPABILITIES_KHR},
};

// Gives every codec of the GPU the same limits, chosen so that mix-ups show: widths differ from
// heights, and the 9 DPB slots differ from the 8 active references. A query that swapped two such
// values would fail the comparison in CapabilitiesAndFormatOfTheProfile.
fv::FakePhysicalDevice scripted_codecs() {
    fv::FakePhysicalDevice device = fv::video_gpu();
    // The loop variable is a reference, so the changes land in the device that is returned and not
    // in copies.
    for (fv::FakeCodecSupport& codec : device.codecs) {
        codec.min_coded_extent = {64, 32};
        codec.max_coded_extent = {4096, 2160};
        codec.picture_access_granularity = {16, 8};
        codec.bitstream_size_alignment = 4096;
        codec.max_dpb_slots = 9;
        codec.max_active_reference_pictures = 8;
        // Two formats are offered so that the format query has a choice to make; the two-plane
        // one, listed first, is the expected answer.
        codec.formats = {VK_FORMAT_G8_B8R8_2PLANE_420_UNORM, VK_FORMAT_G8_B8_R8_3PLANE_420_UNORM};
    }
    return device;
}

TEST_F(ScriptedVulkan, CapabilitiesAndFormatOfTheProfile) {
    for (const CapabilityCase& c : kCapabilityCases) {
        SCOPED_TRACE(c.name);
        auto& driver = script({scripted_codecs()});
        {
            auto vk = instance();
            // The profile is the common source for the three steps below: its operation picks the
            // queue family, and the profile itself goes into both the capability and the format
            // query, so they ask about the same kind of stream.
            const DecodeProfile profile = DecodeProfile::for_codec(c.codec);
            auto choice = select_decode_queue_family(*vk, profile.operation(), DecodeQueueNeeds::DecodeOnly);
            ASSERT_TRUE(choice.ok());
            auto caps = query_video_capabilities(*vk, choice.value().physical_device, profile);
            ASSERT_TRUE(caps.ok()) << caps.error().message();
            EXPECT_EQ(caps.value().min_coded_extent.width, 64u);
            EXPECT_EQ(caps.value().min_coded_extent.height, 32u);
            EXPECT_EQ(caps.value().max_coded_extent.width, 4096u);
            EXPECT_EQ(caps.value().max_coded_extent.height, 2160u);
            EXPECT_EQ(caps.value().picture_access_granularity.height, 8u);
            EXPECT_EQ(caps.value().bitstream_size_alignment, 4096u);
            EXPECT_EQ(caps.value().max_dpb_slots, 9u);
            EXPECT_EQ(caps.value().max_active_reference_pictures, 8u);
            // The limits are the same for both codecs, so this header name is the value that shows
            // the answer belongs to the codec that was asked about.
            const std::string std_name = caps.value().std_header_version.extensionName;
            EXPECT_EQ(std_name, c.codec == Codec::H264 ? "VK_STD_vulkan_video_codec_h264_decode"
                                                       : "VK_STD_vulkan_video_codec_h265_decode");
            auto format = query_video_format(*vk, choice.value().physical_device, profile);
            ASSERT_TRUE(format.ok()) << format.error().message();
            EXPECT_EQ(format.value().format, VK_FORMAT_G8_B8R8_2PLANE_420_UNORM);
        }
        const auto caps_calls = driver.calls_named("vkGetPhysicalDeviceVideoCapabilitiesKHR");
        // One call only: the format query that follows does not ask for the capabilities again.
        ASSERT_EQ(caps_calls.size(), 1u);
        // Chain 0 is the profile handed to the driver and chain 1 the capabilities it fills in.
        // Each needs its codec-specific structure, and the capabilities need the general decode
        // structure as well, which carries the flags on whether DPB and output may share an image.
        EXPECT_EQ(caps_calls[0].chains[0],
                  (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR, c.profile_structure}));
        EXPECT_EQ(caps_calls[0].chains[1],
                  (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR, c.capability_structure,
                                                VK_STRUCTURE_TYPE_VIDEO_DECODE_CAPABILITIES_KHR}));
        const auto format_calls = driver.calls_named("vkGetPhysicalDeviceVideoFormatPropertiesKHR");
        ASSERT_EQ(format_calls.size(), 2u);  // the count, then the list
        // The second call is the one that fetches the list. Its first recorded value, the usage
        // 0x1401, is 0x1000 for the DPB, 0x400 for the decode destination and 0x1 for the transfer
        // source.
        EXPECT_EQ(format_calls[1].chains[0],
                  (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_FORMAT_INFO_KHR,
                                                VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR}));
        // The image's whole usage: DPB, decode destination and the copy back into memory.
        EXPECT_EQ(format_calls[1].values, (std::vector<std::uint64_t>{0x1401, 1}));
        check_and_forget();
    }
}

TEST_F(ScriptedVulkan, CapabilityAndFormatRefusals) {
    fv::FakePhysicalDevice separate_output = fv::video_gpu();
    // Assigning the flags, not adding to them, leaves only the distinct mode, so the coincide mode
    // the decoder relies on is no longer advertised. The entry at index 0 is the one changed
    // because the loop below asks for H.264.
    separate_output.codecs[0].decode_flags = VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_DISTINCT_BIT_KHR;
    fv::FakePhysicalDevice no_formats = fv::video_gpu();
    no_formats.codecs[0].formats.clear();
    // The rows pair two kinds of refusal. A driver that answers, but without what the decoder
    // needs, is unsupported; a driver call that fails is a backend failure. A null in the fail
    // field means that every call succeeds and the scripted GPU itself is the reason.
    const struct {
        const char* name;
        fv::FakePhysicalDevice device;
        const char* fail;
        const char* text;
        DecodeError::Kind decode_error;
    } cases[] = {
        {"DPB and output must coincide", separate_output, nullptr,
         "driver requires separate DPB/output images (DPB_AND_OUTPUT_COINCIDE not advertised)",
         DecodeError::Kind::Unsupported},
        {"capabilities fail", fv::video_gpu(), "vkGetPhysicalDeviceVideoCapabilitiesKHR",
         "vkGetPhysicalDeviceVideoCapabilitiesKHR failed: ERROR_OUT_OF_HOST_MEMORY", DecodeError::Kind::BackendFailure},
        {"no format", no_formats, nullptr,
         "driver reported no VK_KHR_video_decode_queue image format for usage TRANSFER_SRC | "
         "VIDEO_DECODE_DST_KHR | VIDEO_DECODE_DPB_KHR",
         DecodeError::Kind::Unsupported},
        {"format listing fails", fv::video_gpu(), "vkGetPhysicalDeviceVideoFormatPropertiesKHR",
         "vkGetPhysicalDeviceVideoFormatPropertiesKHR failed: ERROR_OUT_OF_HOST_MEMORY",
         DecodeError::Kind::BackendFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& driver = script({c.device});
        // The planted failure concerns a later query, so choosing the queue family still succeeds
        // and the error comes from the step under test.
        if (c.fail != nullptr) driver.fail(c.fail, VK_ERROR_OUT_OF_HOST_MEMORY);
        {
            auto vk = instance();
            const DecodeProfile profile = DecodeProfile::for_codec(Codec::H264);
            auto choice = select_decode_queue_family(*vk, profile.operation(), DecodeQueueNeeds::DecodeOnly);
            ASSERT_TRUE(choice.ok());
            auto caps = query_video_capabilities(*vk, choice.value().physical_device, profile);
            auto format = query_video_format(*vk, choice.value().physical_device, profile);
            // The queries do not depend on each other's results, so both are made in every row.
            // The capability error comes first; the format error counts only when the capabilities
            // were accepted, as in the last two rows.
            const VulkanDecodeError error = !caps.ok() ? caps.error() : format.error();
            ASSERT_FALSE(caps.ok() && format.ok());
            EXPECT_EQ(error.message(), c.text);
            EXPECT_EQ(VulkanDecodeError::to_decode_error(error).kind(), c.decode_error);
        }
        check_and_forget();
    }
}

// AV1 decode's queries, their structures checked by the layer and by the driver itself.
TEST_F(ScriptedVulkan, Av1Capabilities) {
    fv::FakePhysicalDevice device = fv::video_gpu();
    // AV1 has to be announced in two places: here in the family's operations, which the queue
    // choice reads, and below in the list of codecs, which answers the capability and format
    // queries. The bit is added so that the family keeps its other codecs.
    device.queue_families[1].video_operations |= VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;
    fv::FakeCodecSupport av1;
    av1.operation = VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;
    av1.max_dpb_slots = 8;
    device.codecs.push_back(av1);
    auto& driver = script({device});
    {
        auto vk = instance();
        const DecodeProfile profile = DecodeProfile::for_codec(Codec::Av1);
        // Decoding and copying are both asked for, and family 1 must satisfy the request although
        // its mask now holds more than one codec.
        auto choice = select_decode_queue_family(*vk, profile.operation(), DecodeQueueNeeds::DecodeAndCopy);
        ASSERT_TRUE(choice.ok());
        EXPECT_EQ(choice.value().queue_family, 1u);
        auto caps = query_video_capabilities(*vk, choice.value().physical_device, profile);
        ASSERT_TRUE(caps.ok()) << caps.error().message();
        EXPECT_EQ(caps.value().max_dpb_slots, 8u);
        auto format = query_video_format(*vk, choice.value().physical_device, profile);
        ASSERT_TRUE(format.ok());
    }
    const auto calls = driver.calls_named("vkGetPhysicalDeviceVideoCapabilitiesKHR");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].chains[0], (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR,
                                                                VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PROFILE_INFO_KHR}));
    EXPECT_EQ(calls[0].chains[1], (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_CAPABILITIES_KHR,
                                                                VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_CAPABILITIES_KHR,
                                                                VK_STRUCTURE_TYPE_VIDEO_DECODE_CAPABILITIES_KHR}));
}

// Takes the whole way from loader to logical device, stopping at the first error and returning it
// as a decode error. The loader and instance are locals, so the device is all the caller holds,
// and letting go of it is what ends the session in the tests below.
Result<std::shared_ptr<const VulkanDevice>, VulkanDecodeError> open_device(VkVideoCodecOperationFlagBitsKHR operation) {
    auto loader = VulkanLoader::load();
    auto vk = VulkanInstance::create(loader.value(), kDecoderApplicationName);
    if (!vk.ok()) return Err(vk.error());
    auto choice = select_decode_queue_family(*vk.value(), operation, DecodeQueueNeeds::DecodeAndCopy);
    if (!choice.ok()) return Err(choice.error());
    // This is the codec's own extension, which the device cannot do without. An operation other
    // than H.264 or HEVC is taken to be AV1.
    const char* extension = operation == kH264  ? "VK_KHR_video_decode_h264"
                            : operation == kHevc ? "VK_KHR_video_decode_h265"
                                                 : "VK_KHR_video_decode_av1";
    return VulkanDevice::create(vk.value(), choice.value(), extension);
}

TEST_F(ScriptedVulkan, DeviceWithTheVideoExtensionsSynchronization2AndOneQueue) {
    auto& driver = script({fv::video_gpu()});
    {
        // The device is confined to this block so that its destruction is already on record when
        // the calls are counted below.
        auto device = open_device(kHevc);
        ASSERT_TRUE(device.ok()) << device.error().message();
        EXPECT_EQ(device.value()->queue_family(), 1u);
        EXPECT_NE(device.value()->queue(), VK_NULL_HANDLE);
        EXPECT_EQ(device.value()->memory_properties().memoryTypeCount, 2u);
        // Five are expected although only HEVC is opened: the two general video extensions and one
        // for each of the three codecs, because this GPU offers them all.
        EXPECT_EQ(device.value()->extensions().size(), 5u);
    }
    // What reached the driver is checked apart from what the device object says of itself.
    // Recorded values are integers, so the queue priority of 1.0 appears as 1000.
    const auto calls = driver.calls_named("vkCreateDevice");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].chains[0], (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO,
                                                                VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES}));
    EXPECT_EQ(calls[0].strings, fv::all_video_decode_extensions());
    // family 1, one queue, priority 1.0, synchronization2 enabled
    EXPECT_EQ(calls[0].values, (std::vector<std::uint64_t>{1, 1, 1000, 1}));
    // The layer asks for the queue as well.
    const auto queues = driver.calls_named("vkGetDeviceQueue");
    // The number of look-ups is left open; what counts is that there is at least one and that each
    // names family 1 and queue index 0, the only queue created.
    ASSERT_FALSE(queues.empty());
    for (const auto& queue : queues) EXPECT_EQ(queue.values, (std::vector<std::uint64_t>{1, 0}));
    EXPECT_EQ(driver.calls_named("vkDestroyDevice").size(), 1u);
}

// The device asks for the video extensions the GPU offers: one without AV1 decode still decodes
// H.264 and HEVC; one without the codec's own extension fails the device, a backend failure.
TEST_F(ScriptedVulkan, DeviceAsksOnlyForOfferedExtensionsAndNeedsTheCodecsOwn) {
    // Works on a fresh GPU at each call, so leaving out one extension does not affect the next.
    // Only the extension list changes: the queue family still announces the codec, and the choice
    // of queue succeeds as before.
    const auto without = [](const char* name) {
        fv::FakePhysicalDevice device = fv::video_gpu();
        std::erase(device.extensions, std::string(name));
        return device;
    };
    {
        // The block lets the first device go before the driver is scripted anew for the second
        // half.
        auto& driver = script({without("VK_KHR_video_decode_av1")});
        auto device = open_device(kH264);
        ASSERT_TRUE(device.ok()) << device.error().message();
        const std::vector<std::string> four{"VK_KHR_video_queue", "VK_KHR_video_decode_queue",
                                            "VK_KHR_video_decode_h264", "VK_KHR_video_decode_h265"};
        // The device's own list and the one the driver received must agree, order included, since
        // vectors are compared element by element.
        EXPECT_EQ(device.value()->extensions(), four);
        EXPECT_EQ(driver.calls_named("vkCreateDevice").at(0).strings, four);
    }
    script({without("VK_KHR_video_decode_h265")});
    auto device = open_device(kHevc);
    ASSERT_FALSE(device.ok());
    // HEVC passed the queue choice, as the family still announces it. The refusal comes from
    // vkCreateDevice, because the codec's own extension is asked for even when the GPU does not
    // list it.
    EXPECT_EQ(device.error().message(), "vkCreateDevice failed: ERROR_EXTENSION_NOT_PRESENT");
    EXPECT_EQ(VulkanDecodeError::to_decode_error(device.error()).kind(), DecodeError::Kind::BackendFailure);
}

// A device command that resolves to NULL is never called: the device goes again and the open is
// unsupported. (The layer would answer the look-up with its own command, so it is left out.)
TEST_F(ScriptedVulkan, MissingDeviceCommandIsUnsupported) {
    auto& driver = script({fv::video_gpu()});
    driver.hide_device_command("vkDeviceWaitIdle");
    // The guard must stand before the device is opened, since layers are taken up when the
    // instance is created, and it stays in force until the end of the test.
    fv::WithoutValidationLayer no_layer;
    auto device = open_device(kH264);
    ASSERT_FALSE(device.ok());
    EXPECT_EQ(device.error().message(), "vkDeviceWaitIdle is not available");
    EXPECT_EQ(VulkanDecodeError::to_decode_error(device.error()).kind(), DecodeError::Kind::Unsupported);
    // The missing command shows only once the logical device exists, because device commands are
    // looked up through it. The failed open therefore has a device to clean up, and this count
    // proves that it did.
    EXPECT_EQ(driver.calls_named("vkDestroyDevice").size(), 1u);
}

// The probe reports every GPU and, per codec, the lowest family that decodes it.
TEST_F(ScriptedVulkan, ProbeListsEveryGpuAndItsDecodeFamilies) {
    fv::FakePhysicalDevice mixed = fv::video_gpu("mixed");
    mixed.type = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    // H.264 is in families 0 and 3, HEVC only in 0 and AV1 only in 3. The lowest match for each
    // gives 0, 0 and 3; the graphics and transfer families between them decode nothing and must
    // not shift the numbering.
    mixed.queue_families = {{VK_QUEUE_VIDEO_DECODE_BIT_KHR, 1, kH264 | kHevc},
                            {VK_QUEUE_GRAPHICS_BIT, 1, 0},
                            {VK_QUEUE_TRANSFER_BIT, 1, 0},
                            {VK_QUEUE_VIDEO_DECODE_BIT_KHR, 1, VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR | kH264}};
    // The bytes ff and fe cannot occur in valid UTF-8. Each is expected back as the replacement
    // character, ef bf bd, so two bad bytes become two replacements and the rest of the name
    // stays.
    fv::FakePhysicalDevice bare = fv::video_gpu("bare \xff\xfe name");
    bare.type = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    // A GPU without any queue family still belongs in the report, with no family for any codec.
    bare.queue_families.clear();
    auto& driver = script({mixed, bare});
    auto probe = probe_vulkan_decode();
    ASSERT_TRUE(probe.ok()) << probe.error().message();
    const std::vector<VulkanDecodeCapability> expected = {
        {"mixed", 0, 0, 3, 1},
        {"bare \xef\xbf\xbd\xef\xbf\xbd name", std::nullopt, std::nullopt, std::nullopt, 1},
    };
    // The comparison covers the order too: the GPUs must be reported as the loader lists them. The
    // closing 1 in each entry matches Vulkan's value for an integrated GPU, the type both were
    // given.
    EXPECT_EQ(probe.value(), expected);
    const auto created = driver.calls_named("vkCreateInstance");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].strings, std::vector<std::string>{"tavrinel-decoder-vulkan-probe"});
    // The probe gets its answer from the queue family properties alone, so it needs neither a
    // logical device nor a capability query.
    EXPECT_TRUE(driver.calls_named("vkCreateDevice").empty());
    EXPECT_TRUE(driver.calls_named("vkGetPhysicalDeviceVideoCapabilitiesKHR").empty());
}

TEST_F(ScriptedVulkan, ProbeFailures) {
    const struct {
        const char* name;
        const char* fail;
        VulkanProbeError::Kind kind;
        const char* text;
    } cases[] = {
        {"instance", "vkCreateInstance", VulkanProbeError::Kind::CreateInstance,
         "vkCreateInstance failed: ERROR_INCOMPATIBLE_DRIVER"},
        {"enumeration", "vkEnumeratePhysicalDevices", VulkanProbeError::Kind::EnumeratePhysicalDevices,
         "vkEnumeratePhysicalDevices failed: ERROR_INITIALIZATION_FAILED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& driver = script({fv::video_gpu()});
        // Both rows plant the same result, but the texts differ. When the only driver fails to
        // create its instance, the loader drops it and reports an incompatible driver; a failed
        // enumeration comes through with the planted result.
        driver.fail(c.fail, VK_ERROR_INITIALIZATION_FAILED);
        {
            auto probe = probe_vulkan_decode();
            ASSERT_FALSE(probe.ok());
            EXPECT_EQ(probe.error().kind(), c.kind);
            EXPECT_EQ(probe.error().message(), c.text);
        }
        check_and_forget();
    }
}

}  // namespace
}  // namespace tavrinel::decoder::vulkan

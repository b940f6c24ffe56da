/*
 * Turns numeric Vulkan results, flag masks and codec operations into text through constant tables
 * searched from front to back. The flag masks share flag_names, which joins the names of the set
 * bits and drops the unknown ones; image_usage_text builds on that and puts the dropped bits back
 * as one hexadecimal number. Results and codec operations are matched by equality and fall back to
 * a number, so a value newer than the tables still shows in the text.
 */
#include "vulkan/vulkan_names.hpp"

#include <cstdio>
#include <utility>

namespace tavrinel::vulkan {

namespace {

// Every VkResult of the Vulkan registry (Vulkan-Headers v1.4.359), aliases left out: the values
// are the registry's, as compiled from its headers. Newer than the headers of many systems (the
// video results among them), hence written out here.
constexpr std::pair<VkResultCode, std::string_view> kResultNames[] = {
    {0, "SUCCESS"},
    {1, "NOT_READY"},
    {2, "TIMEOUT"},
    {3, "EVENT_SET"},
    {4, "EVENT_RESET"},
    {5, "INCOMPLETE"},
    {-1, "ERROR_OUT_OF_HOST_MEMORY"},
    {-2, "ERROR_OUT_OF_DEVICE_MEMORY"},
    {-3, "ERROR_INITIALIZATION_FAILED"},
    {-4, "ERROR_DEVICE_LOST"},
    {-5, "ERROR_MEMORY_MAP_FAILED"},
    {-6, "ERROR_LAYER_NOT_PRESENT"},
    {-7, "ERROR_EXTENSION_NOT_PRESENT"},
    {-8, "ERROR_FEATURE_NOT_PRESENT"},
    {-9, "ERROR_INCOMPATIBLE_DRIVER"},
    {-10, "ERROR_TOO_MANY_OBJECTS"},
    {-11, "ERROR_FORMAT_NOT_SUPPORTED"},
    {-12, "ERROR_FRAGMENTED_POOL"},
    {-13, "ERROR_UNKNOWN"},
    {-1000011001, "ERROR_VALIDATION_FAILED"},
    {-1000069000, "ERROR_OUT_OF_POOL_MEMORY"},
    {-1000072003, "ERROR_INVALID_EXTERNAL_HANDLE"},
    {-1000257000, "ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS"},
    {-1000161000, "ERROR_FRAGMENTATION"},
    {1000297000, "PIPELINE_COMPILE_REQUIRED"},
    {-1000174001, "ERROR_NOT_PERMITTED"},
    {-1000000000, "ERROR_SURFACE_LOST_KHR"},
    {-1000000001, "ERROR_NATIVE_WINDOW_IN_USE_KHR"},
    {1000001003, "SUBOPTIMAL_KHR"},
    {-1000001004, "ERROR_OUT_OF_DATE_KHR"},
    {-1000003001, "ERROR_INCOMPATIBLE_DISPLAY_KHR"},
    {-1000012000, "ERROR_INVALID_SHADER_NV"},
    {-1000023000, "ERROR_IMAGE_USAGE_NOT_SUPPORTED_KHR"},
    {-1000023001, "ERROR_VIDEO_PICTURE_LAYOUT_NOT_SUPPORTED_KHR"},
    {-1000023002, "ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR"},
    {-1000023003, "ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR"},
    {-1000023004, "ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR"},
    {-1000023005, "ERROR_VIDEO_STD_VERSION_NOT_SUPPORTED_KHR"},
    {-1000158000, "ERROR_INVALID_DRM_FORMAT_MODIFIER_PLANE_LAYOUT_EXT"},
    {-1000208000, "ERROR_PRESENT_TIMING_QUEUE_FULL_EXT"},
    {-1000255000, "ERROR_FULL_SCREEN_EXCLUSIVE_MODE_LOST_EXT"},
    {1000268000, "THREAD_IDLE_KHR"},
    {1000268001, "THREAD_DONE_KHR"},
    {1000268002, "OPERATION_DEFERRED_KHR"},
    {1000268003, "OPERATION_NOT_DEFERRED_KHR"},
    {-1000299000, "ERROR_INVALID_VIDEO_STD_PARAMETERS_KHR"},
    {-1000338000, "ERROR_COMPRESSION_EXHAUSTED_EXT"},
    {1000482000, "INCOMPATIBLE_SHADER_BINARY_EXT"},
    {1000483000, "PIPELINE_BINARY_MISSING_KHR"},
    {-1000483000, "ERROR_NOT_ENOUGH_SPACE_KHR"},
};

// One table row: a mask with a single bit and its name. Rows stand in ascending bit order, which
// flag_names carries over to its output.
struct FlagName {
    std::uint32_t bit;
    std::string_view name;
};

// The VkImageUsageFlagBits and VkMemoryPropertyFlagBits of the registry, in bit order, named
// without their VK_IMAGE_USAGE_ or VK_MEMORY_PROPERTY_ prefix and _BIT.
constexpr FlagName kImageUsageNames[] = {
    {0x1, "TRANSFER_SRC"},
    {0x2, "TRANSFER_DST"},
    {0x4, "SAMPLED"},
    {0x8, "STORAGE"},
    {0x10, "COLOR_ATTACHMENT"},
    {0x20, "DEPTH_STENCIL_ATTACHMENT"},
    {0x40, "TRANSIENT_ATTACHMENT"},
    {0x80, "INPUT_ATTACHMENT"},
    {0x100, "FRAGMENT_SHADING_RATE_ATTACHMENT_KHR"},
    {0x200, "FRAGMENT_DENSITY_MAP_EXT"},
    {0x400, "VIDEO_DECODE_DST_KHR"},
    {0x800, "VIDEO_DECODE_SRC_KHR"},
    {0x1000, "VIDEO_DECODE_DPB_KHR"},
    {0x2000, "VIDEO_ENCODE_DST_KHR"},
    {0x4000, "VIDEO_ENCODE_SRC_KHR"},
    {0x8000, "VIDEO_ENCODE_DPB_KHR"},
    {0x40000, "INVOCATION_MASK_HUAWEI"},
    {0x80000, "ATTACHMENT_FEEDBACK_LOOP_EXT"},
    {0x100000, "SAMPLE_WEIGHT_QCOM"},
    {0x200000, "SAMPLE_BLOCK_MATCH_QCOM"},
    {0x400000, "HOST_TRANSFER"},
    {0x800000, "TENSOR_ALIASING_ARM"},
    {0x2000000, "VIDEO_ENCODE_QUANTIZATION_DELTA_MAP_KHR"},
    {0x4000000, "VIDEO_ENCODE_EMPHASIS_MAP_KHR"},
    {0x8000000, "TILE_MEMORY_QCOM"},
};

// The same bit has another meaning in each table (0x1 is DEVICE_LOCAL here and TRANSFER_SRC for
// image usage), so a mask must be paired with its own table.
constexpr FlagName kMemoryPropertyNames[] = {
    {0x1, "DEVICE_LOCAL"},
    {0x2, "HOST_VISIBLE"},
    {0x4, "HOST_COHERENT"},
    {0x8, "HOST_CACHED"},
    {0x10, "LAZILY_ALLOCATED"},
    {0x20, "PROTECTED"},
    {0x40, "DEVICE_COHERENT_AMD"},
    {0x80, "DEVICE_UNCACHED_AMD"},
    {0x100, "RDMA_CAPABLE_NV"},
};

// The VkVideoCodecOperationFlagBitsKHR the video backends ask for, by their full registry names.
constexpr FlagName kVideoCodecOperationNames[] = {
    {0x1, "VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR"},
    {0x2, "VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR"},
    {0x4, "VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR"},
    {0x10000, "VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR"},
    {0x20000, "VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR"},
    {0x40000, "VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR"},
};

// N is deduced from the table, so a row can be added without updating a count. The loop walks the
// table, not the mask, so a bit without a row leaves no trace: image usage 0x10001 gives
// "TRANSFER_SRC", because 0x10000 has no row.
template <std::size_t N>
std::string flag_names(std::uint32_t flags, const FlagName (&names)[N]) {
    std::string text;
    for (const FlagName& flag : names) {
        if ((flags & flag.bit) == 0) continue;
        // Put before every name but the first, so that skipped rows leave no stray separator.
        if (!text.empty()) text += " | ";
        text += flag.name;
    }
    return text;
}

}  // namespace

// The rows are not sorted by value, hence the linear search. The view returned refers to a string
// literal and stays valid for the whole run.
std::optional<std::string_view> vk_result_name(VkResultCode result) {
    for (const auto& [value, name] : kResultNames) {
        if (value == result) return name;
    }
    return std::nullopt;
}

// Never empty: -4 gives "ERROR_DEVICE_LOST", and 7, which has no row, gives "7".
std::string vk_result_text(VkResultCode result) {
    if (const auto name = vk_result_name(result)) return std::string(*name);
    return std::to_string(result);
}

std::string image_usage_names(std::uint32_t usage) { return flag_names(usage, kImageUsageNames); }

std::string memory_property_names(std::uint32_t properties) {
    return flag_names(properties, kMemoryPropertyNames);
}

// Unlike image_usage_names, this loses no set bit. For 0x10001 the names give "TRANSFER_SRC", the
// loop collects 0x10000, and the result is "TRANSFER_SRC | 0x10000".
std::string image_usage_text(std::uint32_t usage) {
    if (usage == 0) return "(empty)";
    std::string text = image_usage_names(usage);
    std::uint32_t unnamed = 0;
    // Shifting 0x80000000 left drops the bit and leaves 0, which ends the loop after all 32 bits.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) {
        // Asks the same lookup for one bit at a time, so a row added to the table moves its bit
        // from the number to the names by itself.
        if ((usage & bit) != 0 && image_usage_names(bit).empty()) unnamed |= bit;
    }
    // When no set bit has a name the text is still empty and takes no separator: 0x10000 alone
    // gives "0x10000".
    if (unnamed != 0) text += (text.empty() ? "" : " | ") + hex_text(unnamed);
    return text;
}

// Compares the whole value, not single bits, so it expects exactly one operation: 0x3, two
// operations at once, comes out as "0x3".
std::string video_codec_operation_text(std::uint32_t operation) {
    for (const FlagName& flag : kVideoCodecOperationNames) {
        if (flag.bit == operation) return std::string(flag.name);
    }
    return hex_text(operation);
}

std::string hex_text(std::uint32_t value) {
    // The longest text, "0xffffffff", needs 10 characters and the NUL, so nothing is cut off.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

}  // namespace tavrinel::vulkan

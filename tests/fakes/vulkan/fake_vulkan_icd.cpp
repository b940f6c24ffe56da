// The entry points of the scripted Vulkan video driver. Written from the Vulkan loader's
// driver interface (Khronos Vulkan-Loader, docs/LoaderDriverInterface.md: interface version
// negotiation, vk_icdGetInstanceProcAddr, vk_icdGetPhysicalDeviceProcAddr, dispatchable objects
// starting with ICD_LOADER_MAGIC) and from the Vulkan specification's commands and valid-usage
// rules (chapters "Devices and Queues", "Video Coding", "Video Decode Operations").
//
// Driver commands are internal functions (no exported vk* symbol), reached only through the
// loader's look-ups, so nothing in the test process binds to them by name.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/vulkan/fake_vulkan_state.hpp"

namespace tavrinel::fakes::vulkan {
namespace {

// The interface version this driver speaks: 5 lets an instance ask for API versions above 1.0
// and routes unknown physical-device commands through vk_icdGetPhysicalDeviceProcAddr.
constexpr std::uint32_t kInterfaceVersion = 5;

// Reads a handle back as the driver's own object. There is no check: T must be the type whose
// address was handed out as that handle, and the object must still be alive.
template <class T>
T* as_driver(void* handle) {
    return reinterpret_cast<T*>(handle);
}

// Shorthand for the physical-device commands, which mostly go straight on to the `script` member
// to find their answers.
DriverPhysicalDevice* physical(VkPhysicalDevice handle) { return as_driver<DriverPhysicalDevice>(handle); }

// The two-call idiom of every enumeration: a null array asks for the count; a short array is
// filled as far as it goes and answers VK_INCOMPLETE.
template <class T, class Fill>
VkResult enumerate(std::uint32_t* count, T* out, std::uint32_t available, Fill fill) {
    // The count the caller passed in is ignored here and overwritten with the full number, so it
    // may hold anything before this call.
    if (out == nullptr) {
        *count = available;
        return VK_SUCCESS;
    }
    // The caller's count is read before it is overwritten below. With 3 available, a count of 1
    // fills one entry and one of 5 fills three.
    const std::uint32_t n = std::min(*count, available);
    // `fill` gets the caller's own entry by reference, so a structure's sType and pNext survive
    // unless the callback writes them.
    for (std::uint32_t i = 0; i < n; ++i) fill(out[i], i);
    *count = n;
    // Only a list cut short counts as incomplete: 1 of 3 answers VK_INCOMPLETE, while 3 of 3
    // answers VK_SUCCESS even when the array had room for more. With nothing available the answer
    // is VK_SUCCESS.
    return n < available ? VK_INCOMPLETE : VK_SUCCESS;
}

// Builds one list entry from a name. Both the device extension list and the Std header version in
// fill_video_capabilities are made here, the latter replacing the version afterwards.
VkExtensionProperties extension(const std::string& name) {
    VkExtensionProperties p{};
    // The structure was zeroed above and the last byte is left alone, so the name stays terminated
    // even if it has to be cut.
    std::strncpy(p.extensionName, name.c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1);
    p.specVersion = 1;
    return p;
}

// Looks at the queue families alone, not at the scripted codecs. check_profile uses it to catch
// video queries put to a device that has no family to run them.
bool offers_video(const FakePhysicalDevice& device) {
    return std::any_of(device.queue_families.begin(), device.queue_families.end(),
                       [](const FakeQueueFamily& f) { return f.video_operations != 0; });
}

// An exact, case-sensitive match by linear search; an empty list gives false. It serves the
// removal of duplicates as well as the checks in create_device.
bool has_extension(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// ---- Global commands ----

VKAPI_ATTR VkResult VKAPI_CALL enumerate_instance_version(std::uint32_t* version) {
    *version = VK_API_VERSION_1_3;
    // This is the version of the instance level. A scripted device may still report a lower one,
    // since fill_properties takes it from the script's api_version.
    return VK_SUCCESS;
}

// The driver has no layers and no instance extensions of its own, so a named layer is refused and
// the plain question gets an empty list.
VKAPI_ATTR VkResult VKAPI_CALL enumerate_instance_extension_properties(const char* layer, std::uint32_t* count,
                                                                       VkExtensionProperties* out) {
    if (layer != nullptr) return VK_ERROR_LAYER_NOT_PRESENT;
    // With zero available, enumerate writes a count of 0 and answers VK_SUCCESS for either kind of
    // call, and the empty callback is not run.
    return enumerate(count, out, 0, [](VkExtensionProperties&, std::uint32_t) {});
}

// Records: the application info's name and the requested API version; the enabled layers and
// extensions the driver was asked for.
VKAPI_ATTR VkResult VKAPI_CALL create_instance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*,
                                               VkInstance* out) {
    // Both lists are gathered before enter is called, so a call that is made to fail is recorded
    // with the same detail as one that succeeds.
    std::vector<std::string> strings;
    std::vector<std::uint64_t> values;
    // Without application info, `values` stays empty and `strings` begins directly with the
    // extensions.
    if (info->pApplicationInfo != nullptr) {
        const VkApplicationInfo& app = *info->pApplicationInfo;
        // A missing name is recorded as an empty string, which keeps the application name in first
        // place and the extensions after it.
        strings.push_back(app.pApplicationName != nullptr ? app.pApplicationName : "");
        // The order is API version, application version, engine version, then 1 or 0 for whether
        // an engine name was given; the engine name itself is not recorded.
        values = {app.apiVersion, app.applicationVersion, app.engineVersion, app.pEngineName != nullptr ? 1u : 0u};
    }
    // Appended after the application name, in the caller's order.
    for (std::uint32_t i = 0; i < info->enabledExtensionCount; ++i) strings.push_back(info->ppEnabledExtensionNames[i]);
    // Comes before the allocation: a failure answered here leaves `*out` untouched, with nothing
    // to free and nothing added to the object count.
    if (auto failure = enter("vkCreateInstance", {chain_of(info)}, strings, values)) return *failure;
    auto* instance = new DriverInstance{};
    // The loader expects its magic value in the first field of a dispatchable object and later
    // puts its dispatch pointer there. The driver's own members must therefore not occupy that
    // place.
    set_loader_magic_value(instance);
    {
        // The lock covers the reading of the shared script. It is released at the end of this
        // block, before count_object is called.
        DriverState& state = driver_state();
        std::lock_guard lock(state.mutex);
        // Runs before the loop, under the same lock, because it works on the state whose script
        // the loop turns into devices.
        script_from_environment(state);
        for (const FakePhysicalDevice& script : state.script) {
            // One object for each scripted device, in script order, which is also the order
            // vkEnumeratePhysicalDevices lists them in.
            auto device = std::make_unique<DriverPhysicalDevice>();
            set_loader_magic_value(device.get());
            // The instance keeps a copy, so a later change to the shared script reaches only
            // instances created after it.
            device->script = script;
            instance->physical_devices.push_back(std::move(device));
        }
    }
    // Balanced by the -1 in destroy_instance. Physical devices are not counted separately, as they
    // live and die with the instance.
    count_object(1);
    *out = reinterpret_cast<VkInstance>(instance);
    return VK_SUCCESS;
}

// ---- Instance commands ----

VKAPI_ATTR void VKAPI_CALL destroy_instance(VkInstance handle, const VkAllocationCallbacks*) {
    // Destroying a null handle is legal and does nothing. It returns before enter, so such a call
    // leaves no record.
    if (handle == VK_NULL_HANDLE) return;
    enter("vkDestroyInstance");
    // The instance owns its physical devices through unique pointers, so their handles become
    // invalid here too. A DriverDevice keeps a plain pointer to one of them and has to be
    // destroyed first.
    delete as_driver<DriverInstance>(handle);
    count_object(-1);
}

// Records 0 for a call that only counts and 1 for one that lists, so the two halves of the idiom
// can be told apart.
VKAPI_ATTR VkResult VKAPI_CALL enumerate_physical_devices(VkInstance handle, std::uint32_t* count,
                                                          VkPhysicalDevice* out) {
    if (auto failure = enter("vkEnumeratePhysicalDevices", {}, {}, {out == nullptr ? 0u : 1u})) return *failure;
    auto* instance = as_driver<DriverInstance>(handle);
    return enumerate(count, out, static_cast<std::uint32_t>(instance->physical_devices.size()),
                     [&](VkPhysicalDevice& d, std::uint32_t i) {
                         // The handle is the address of an object the instance owns, so repeated
                         // calls give the same handles.
                         d = reinterpret_cast<VkPhysicalDevice>(instance->physical_devices[i].get());
                     });
}

// Shared by both forms of the properties query. Name, type and API version come from the script,
// while the remaining values are the same for each device.
void fill_properties(const FakePhysicalDevice& script, VkPhysicalDeviceProperties& p) {
    // Clearing first gives every limit not set below the value 0 and supplies the terminator for
    // the device name copied further down.
    p = VkPhysicalDeviceProperties{};
    p.apiVersion = script.api_version;
    p.driverVersion = 1;
    p.vendorID = 0xFFFE;  // no vendor's PCI id
    p.deviceID = 1;
    p.deviceType = script.type;
    std::strncpy(p.deviceName, script.name.c_str(), VK_MAX_PHYSICAL_DEVICE_NAME_SIZE - 1);
    VkPhysicalDeviceLimits& l = p.limits;
    l.maxImageDimension1D = l.maxImageDimension2D = 16384;
    l.maxImageDimension3D = 2048;
    l.maxImageDimensionCube = 16384;
    l.maxImageArrayLayers = 2048;
    l.maxMemoryAllocationCount = 4096;
    l.maxSamplerAllocationCount = 4000;
    // With a granularity of 1, buffers and images may lie side by side in one allocation without
    // padding between them.
    l.bufferImageGranularity = 1;
    l.maxBoundDescriptorSets = 4;
    // Callers round the ranges they flush or invalidate to this size: a write to bytes 100 to 120
    // needs the range from 64 to 128.
    l.nonCoherentAtomSize = 64;
    l.minMemoryMapAlignment = 64;
    l.optimalBufferCopyOffsetAlignment = 1;
    l.optimalBufferCopyRowPitchAlignment = 1;
    l.minUniformBufferOffsetAlignment = 16;
    l.minStorageBufferOffsetAlignment = 16;
    l.minTexelBufferOffsetAlignment = 16;
    // One timestamp tick is one nanosecond, so differences between timestamps need no scaling.
    l.timestampPeriod = 1.0f;
    l.maxColorAttachments = 8;
    l.maxFramebufferWidth = l.maxFramebufferHeight = 16384;
    l.maxFramebufferLayers = 2048;
    l.maxViewports = 1;
    l.maxViewportDimensions[0] = l.maxViewportDimensions[1] = 16384;
    l.maxComputeWorkGroupCount[0] = l.maxComputeWorkGroupCount[1] = l.maxComputeWorkGroupCount[2] = 65535;
    l.maxComputeWorkGroupSize[0] = l.maxComputeWorkGroupSize[1] = l.maxComputeWorkGroupSize[2] = 1024;
    // This bounds the product of the three workgroup sizes: 1024 by 1 by 1 fits, 1024 by 2 by 1
    // does not, although each side is within its own limit. The Vulkan 1.3 properties below repeat
    // this number to derive their subgroup count.
    l.maxComputeWorkGroupInvocations = 1024;
    l.maxPushConstantsSize = 128;
}

VKAPI_ATTR void VKAPI_CALL get_physical_device_properties(VkPhysicalDevice handle, VkPhysicalDeviceProperties* out) {
    enter("vkGetPhysicalDeviceProperties");
    fill_properties(physical(handle)->script, *out);
}

// The limits of the structures a caller chains to VkPhysicalDeviceProperties2, as a real driver
// fills them. Sizes and counts are RADV's (Mesa src/amd/vulkan: RADV_MAX_MEMORY_ALLOCATION_SIZE,
// RADV_MAX_PER_SET_DESCRIPTORS, RADV_SUBGROUP_SIZE); the rest are the minimums Vulkan requires
// (the Vulkan reference, "Required Limits").
constexpr VkDeviceSize kMaxMemoryAllocationSize = 0xFFFFFFFCull;  // RADV: 4 GiB less 4 bytes
// The division is in whole numbers: 2147483648 / 96 gives 22369621.
constexpr std::uint32_t kMaxPerSetDescriptors = (1u << 31) / 96;  // RADV
// Reported as the size, the minimum and the maximum alike, so a caller sees one fixed subgroup
// size.
constexpr std::uint32_t kSubgroupSize = 64;                       // RADV

// Walks the caller's pNext chain and fills the structures it recognises. Unlike fill_properties it
// does not clear them first, because that would wipe the sType and pNext the walk depends on;
// fields not named here keep what the caller put there.
void fill_properties_chain(const FakePhysicalDevice& script, VkPhysicalDeviceProperties2* out) {
    for (auto* s = static_cast<VkBaseOutStructure*>(out->pNext); s != nullptr; s = s->pNext) {
        switch (s->sType) {
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_PROPERTIES: {
            auto& p = *reinterpret_cast<VkPhysicalDeviceVulkan11Properties*>(s);
            // The same identity is reported by VkPhysicalDeviceIDProperties below. The two must
            // stay in step, since a caller may read either. Only the first byte is written.
            p.deviceUUID[0] = p.driverUUID[0] = 1;
            p.subgroupSize = kSubgroupSize;
            p.subgroupSupportedStages = VK_SHADER_STAGE_COMPUTE_BIT;
            p.subgroupSupportedOperations = VK_SUBGROUP_FEATURE_BASIC_BIT;
            p.pointClippingBehavior = VK_POINT_CLIPPING_BEHAVIOR_ALL_CLIP_PLANES;
            p.maxMultiviewViewCount = 6;                   // required minimum
            p.maxMultiviewInstanceIndex = (1u << 27) - 1;  // required minimum
            p.maxPerSetDescriptors = kMaxPerSetDescriptors;
            p.maxMemoryAllocationSize = kMaxMemoryAllocationSize;
            break;
        }
        // The older, separate structure for two of the Vulkan 1.1 values; it must agree with the
        // case above.
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES: {
            auto& p = *reinterpret_cast<VkPhysicalDeviceMaintenance3Properties*>(s);
            p.maxPerSetDescriptors = kMaxPerSetDescriptors;
            p.maxMemoryAllocationSize = kMaxMemoryAllocationSize;
            break;
        }
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_PROPERTIES: {
            auto& p = *reinterpret_cast<VkPhysicalDeviceVulkan12Properties*>(s);
            // strncpy pads a shorter name with zeros, so the name is terminated although the
            // structure is not cleared here.
            std::strncpy(p.driverName, script.name.c_str(), VK_MAX_DRIVER_NAME_SIZE - 1);
            p.conformanceVersion = {1, 3, 0, 0};
            // 2147483647: the furthest a timeline semaphore's pending values may lie from its
            // current one. The separate timeline structure below gives the same number.
            p.maxTimelineSemaphoreValueDifference = (1ull << 31) - 1;  // required minimum
            p.framebufferIntegerColorSampleCounts = VK_SAMPLE_COUNT_1_BIT;
            break;
        }
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TIMELINE_SEMAPHORE_PROPERTIES:
            reinterpret_cast<VkPhysicalDeviceTimelineSemaphoreProperties*>(s)->maxTimelineSemaphoreValueDifference =
                (1ull << 31) - 1;  // required minimum
            break;
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_PROPERTIES: {
            auto& p = *reinterpret_cast<VkPhysicalDeviceVulkan13Properties*>(s);
            // Equal minimum and maximum leave a pipeline no choice of subgroup size.
            p.minSubgroupSize = p.maxSubgroupSize = kSubgroupSize;
            // 1024 / 64 = 16. The 1024 is maxComputeWorkGroupInvocations from fill_properties, so
            // the two have to be changed together.
            p.maxComputeWorkgroupSubgroups = 1024 / kSubgroupSize;
            p.requiredSubgroupSizeStages = VK_SHADER_STAGE_COMPUTE_BIT;
            p.maxInlineUniformBlockSize = 256;  // required minimum
            p.maxPerStageDescriptorInlineUniformBlocks = p.maxDescriptorSetInlineUniformBlocks = 4;
            p.maxInlineUniformTotalSize = 256;
            p.maxBufferSize = kMaxMemoryAllocationSize;  // RADV: the largest allocation
            break;
        }
        // The separate structure for maxBufferSize, with the same value as the Vulkan 1.3 one.
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES:
            reinterpret_cast<VkPhysicalDeviceMaintenance4Properties*>(s)->maxBufferSize = kMaxMemoryAllocationSize;
            break;
        // Carries the same driver name and conformance version as the Vulkan 1.2 structure, for
        // callers that chain this one instead.
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES: {
            auto& p = *reinterpret_cast<VkPhysicalDeviceDriverProperties*>(s);
            std::strncpy(p.driverName, script.name.c_str(), VK_MAX_DRIVER_NAME_SIZE - 1);
            p.conformanceVersion = {1, 3, 0, 0};
            break;
        }
        case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES: {
            auto& p = *reinterpret_cast<VkPhysicalDeviceIDProperties*>(s);
            p.deviceUUID[0] = p.driverUUID[0] = 1;
            break;
        }
        default:
            break;  // structures of extensions this driver does not offer stay as the caller left them
        }
    }
}

// The core part is written as in the first form. That touches only `properties`, so the chain is
// still intact when fill_properties_chain walks it.
VKAPI_ATTR void VKAPI_CALL get_physical_device_properties2(VkPhysicalDevice handle, VkPhysicalDeviceProperties2* out) {
    enter("vkGetPhysicalDeviceProperties2", {chain_of(out)});
    fill_properties(physical(handle)->script, out->properties);
    fill_properties_chain(physical(handle)->script, out);
}

// Only the features this driver knows are written; the caller zeroes the rest.
VKAPI_ATTR void VKAPI_CALL get_physical_device_features(VkPhysicalDevice, VkPhysicalDeviceFeatures* out) {
    // No Vulkan 1.0 feature is offered, whatever the script says, so each field comes back as
    // VK_FALSE.
    enter("vkGetPhysicalDeviceFeatures");
    *out = VkPhysicalDeviceFeatures{};
}

// The core features are all off. What a device can do is reported through the chained structures,
// each of which gets only the fields this driver decides.
VKAPI_ATTR void VKAPI_CALL get_physical_device_features2(VkPhysicalDevice handle, VkPhysicalDeviceFeatures2* out) {
    enter("vkGetPhysicalDeviceFeatures2", {chain_of(out)});
    out->features = VkPhysicalDeviceFeatures{};
    // The one scripted flag answers through both the Vulkan 1.3 structure and the separate
    // synchronization2 structure, so the two cannot disagree.
    const bool sync2 = physical(handle)->script.synchronization2;
    if (auto* v13 = find_in_chain<VkPhysicalDeviceVulkan13Features>(out, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES)) {
        // Chaining the 1.3 structure on an older device is recorded as misuse, but the field is
        // still filled, so the caller goes on and the record shows the mistake.
        if (physical(handle)->script.api_version < VK_API_VERSION_1_3) {
            record_violation("vkGetPhysicalDeviceFeatures2", "VkPhysicalDeviceVulkan13Features on a device below 1.3");
        }
        v13->synchronization2 = sync2 ? VK_TRUE : VK_FALSE;
    }
    if (auto* s2 = find_in_chain<VkPhysicalDeviceSynchronization2Features>(
            out, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES)) {
        s2->synchronization2 = sync2 ? VK_TRUE : VK_FALSE;
    }
    if (auto* av1 = find_in_chain<VkPhysicalDeviceVideoEncodeAV1FeaturesKHR>(
            out, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_ENCODE_AV1_FEATURES_KHR)) {
        // create_device tests the same flag, and refuses a device that enables this feature when
        // the script does not offer it.
        av1->videoEncodeAV1 = physical(handle)->script.av1_encode_feature ? VK_TRUE : VK_FALSE;
    }
    // Adds the features that do not depend on the script: timeline semaphores, host query reset
    // and Y'CbCr conversion are reported as supported on each device.
    fill_host_features(out);
}

// The scripted memory types, each on a heap of its own.
void fill_memory_properties(const FakePhysicalDevice& script, VkPhysicalDeviceMemoryProperties& m) {
    m = VkPhysicalDeviceMemoryProperties{};
    m.memoryTypeCount = static_cast<std::uint32_t>(std::min<std::size_t>(script.memory_types.size(), VK_MAX_MEMORY_TYPES));
    m.memoryHeapCount = m.memoryTypeCount;
    for (std::uint32_t i = 0; i < m.memoryTypeCount; ++i) {
        const VkMemoryPropertyFlags flags = script.memory_types[i];
        // The second field is the heap index: type i draws from heap i, which is filled on the
        // next line.
        m.memoryTypes[i] = {flags, i};
        // Each heap is 1 GiB and is marked device-local exactly when its memory type is, so a
        // caller that compares the two finds them consistent.
        m.memoryHeaps[i] = {1ull << 30, (flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0 ? VkMemoryHeapFlags{VK_MEMORY_HEAP_DEVICE_LOCAL_BIT} : 0u};
    }
}

VKAPI_ATTR void VKAPI_CALL get_physical_device_memory_properties(VkPhysicalDevice handle,
                                                                 VkPhysicalDeviceMemoryProperties* out) {
    enter("vkGetPhysicalDeviceMemoryProperties");
    fill_memory_properties(physical(handle)->script, *out);
}

// Writes the same values as the first form. A chain is recorded, but nothing is written into it.
VKAPI_ATTR void VKAPI_CALL get_physical_device_memory_properties2(VkPhysicalDevice handle,
                                                                  VkPhysicalDeviceMemoryProperties2* out) {
    enter("vkGetPhysicalDeviceMemoryProperties2", {chain_of(out)});
    fill_memory_properties(physical(handle)->script, out->memoryProperties);
}

// Shared by both forms of the queue family query, so they report the same thing. The video
// operations are not part of this structure and are added by the second form only.
VkQueueFamilyProperties family_properties(const FakeQueueFamily& family) {
    VkQueueFamilyProperties p{};
    p.queueFlags = family.flags;
    p.queueCount = family.queue_count;
    // All 64 bits of a timestamp are meaningful, so callers need no masking.
    p.timestampValidBits = 64;
    // Copies on the family may start at any texel and have any size.
    p.minImageTransferGranularity = {1, 1, 1};
    return p;
}

// Records 0 for a counting call and otherwise the room the caller offers; that number has to be
// read before enumerate overwrites it. The command returns void, so a list cut short shows only in
// the count written back.
VKAPI_ATTR void VKAPI_CALL get_queue_family_properties(VkPhysicalDevice handle, std::uint32_t* count,
                                                       VkQueueFamilyProperties* out) {
    enter("vkGetPhysicalDeviceQueueFamilyProperties", {}, {}, {out == nullptr ? 0u : *count});
    const auto& families = physical(handle)->script.queue_families;
    enumerate(count, out, static_cast<std::uint32_t>(families.size()),
              [&](VkQueueFamilyProperties& p, std::uint32_t i) { p = family_properties(families[i]); });
}

// Records: the chain of the first entry, and the count asked for.
VKAPI_ATTR void VKAPI_CALL get_queue_family_properties2(VkPhysicalDevice handle, std::uint32_t* count,
                                                        VkQueueFamilyProperties2* out) {
    const FakePhysicalDevice& script = physical(handle)->script;
    std::vector<std::vector<VkStructureType>> chains;
    if (out != nullptr) {
        // Covers each entry the caller offers, even those beyond the number of families, so all of
        // them must be properly initialised structures.
        for (std::uint32_t i = 0; i < *count; ++i) chains.push_back(chain_of(&out[i]));
    }
    enter("vkGetPhysicalDeviceQueueFamilyProperties2", chains, {}, {out == nullptr ? 0u : *count});
    enumerate(count, out, static_cast<std::uint32_t>(script.queue_families.size()),
              [&](VkQueueFamilyProperties2& p, std::uint32_t i) {
                  // A missing sType is recorded and the entry is filled all the same.
                  if (p.sType != VK_STRUCTURE_TYPE_QUEUE_FAMILY_PROPERTIES_2) {
                      record_violation("vkGetPhysicalDeviceQueueFamilyProperties2", "entry sType not set");
                  }
                  p.queueFamilyProperties = family_properties(script.queue_families[i]);
                  // The search starts at the entry itself and follows its chain. A family without
                  // video gets 0 here, which tells the caller to pass it over.
                  if (auto* video = find_in_chain<VkQueueFamilyVideoPropertiesKHR>(
                          &p, VK_STRUCTURE_TYPE_QUEUE_FAMILY_VIDEO_PROPERTIES_KHR)) {
                      video->videoCodecOperations = script.queue_families[i].video_operations;
                  }
              });
}

// The picture format (two-plane 4:2:0 8-bit) takes copies and video decode output and DPB use
// in optimal tiling, and copies in linear tiling; the driver offers no other format.
constexpr VkFormatFeatureFlags kPictureOptimalFeatures =
    VK_FORMAT_FEATURE_TRANSFER_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
    VK_FORMAT_FEATURE_MIDPOINT_CHROMA_SAMPLES_BIT | VK_FORMAT_FEATURE_VIDEO_DECODE_OUTPUT_BIT_KHR |
    VK_FORMAT_FEATURE_VIDEO_DECODE_DPB_BIT_KHR;
// Linear images can be copied from and to but neither sampled nor decoded into, so a decoded
// picture has to be copied before the host can read it from a linear image.
constexpr VkFormatFeatureFlags kPictureLinearFeatures = VK_FORMAT_FEATURE_TRANSFER_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT;

// The one source of format support: both forms of the format query and image_format_properties
// rest on it. A format other than the picture format gets all zeros, which means unsupported.
VkFormatProperties format_properties(VkFormat format) {
    VkFormatProperties p{};
    if (format == VK_FORMAT_G8_B8R8_2PLANE_420_UNORM) {
        p.optimalTilingFeatures = kPictureOptimalFeatures;
        p.linearTilingFeatures = kPictureLinearFeatures;
    }
    return p;
}

// Format queries do not call enter, so they are not recorded and cannot be made to fail.
VKAPI_ATTR void VKAPI_CALL get_format_properties(VkPhysicalDevice, VkFormat format, VkFormatProperties* out) {
    *out = format_properties(format);
}

// Answers through the core structure first, then copies the result into VkFormatProperties3 if the
// caller chained it. The copy works because the flags of the older, narrower type keep their bit
// values in the wider one.
VKAPI_ATTR void VKAPI_CALL get_format_properties2(VkPhysicalDevice, VkFormat format, VkFormatProperties2* out) {
    out->formatProperties = format_properties(format);
    if (auto* p3 = find_in_chain<VkFormatProperties3>(out, VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3)) {
        p3->optimalTilingFeatures = out->formatProperties.optimalTilingFeatures;
        p3->linearTilingFeatures = out->formatProperties.linearTilingFeatures;
        // No format is offered for buffer views; format_properties leaves its buffer features at 0
        // as well.
        p3->bufferFeatures = 0;
    }
}

// Images of the picture format: as many layers as a DPB may need, one mip level, one sample.
// With a video profile list the extent is the codec's largest coded extent.
VkResult image_format_properties(const FakePhysicalDevice& script, VkFormat format, VkImageType type,
                                 VkImageTiling tiling, const void* chain, VkImageFormatProperties& out) {
    // Cleared before the first check, so that a refusal leaves zeros in the result instead of old
    // values.
    out = VkImageFormatProperties{};
    const VkFormatProperties features = format_properties(format);
    // A tiling other than these two counts as having no features, so the next check refuses it.
    const VkFormatFeatureFlags supported =
        tiling == VK_IMAGE_TILING_OPTIMAL ? features.optimalTilingFeatures
        : tiling == VK_IMAGE_TILING_LINEAR ? features.linearTilingFeatures : 0u;
    // One test turns away a foreign format, an unknown tiling and images that are not
    // two-dimensional.
    if (supported == 0 || type != VK_IMAGE_TYPE_2D) return VK_ERROR_FORMAT_NOT_SUPPORTED;
    // The extent for images not tied to a video profile; a profile list replaces it below.
    VkExtent2D extent{4096, 4096};
    const auto* list = find_in_chain<VkVideoProfileListInfoKHR>(chain, VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR);
    // The null test sits in the loop condition, so without a profile list the loop does not run.
    // With several profiles each must be supported, and the last one decides the extent.
    for (std::uint32_t i = 0; list != nullptr && i < list->profileCount; ++i) {
        const FakeCodecSupport* codec = codec_support(script, list->pProfiles[i].videoCodecOperation);
        // A profile whose codec the device lacks makes the image format as a whole unsupported.
        if (codec == nullptr) return VK_ERROR_FORMAT_NOT_SUPPORTED;
        extent = codec->max_coded_extent;
    }
    out.maxExtent = {extent.width, extent.height, 1};
    out.maxMipLevels = 1;
    out.maxArrayLayers = 64;
    out.sampleCounts = VK_SAMPLE_COUNT_1_BIT;
    out.maxResourceSize = 1ull << 32;
    return VK_SUCCESS;
}

// Passes no chain, so the answer here cannot depend on a video profile and the extent stays 4096
// by 4096. Usage and create flags are not consulted.
VKAPI_ATTR VkResult VKAPI_CALL get_image_format_properties(VkPhysicalDevice handle, VkFormat format, VkImageType type,
                                                           VkImageTiling tiling, VkImageUsageFlags, VkImageCreateFlags,
                                                           VkImageFormatProperties* out) {
    return image_format_properties(physical(handle)->script, format, type, tiling, nullptr, *out);
}

// Passes on the caller's input chain, which is where a video profile list is found. Nothing is
// written to the output chain.
VKAPI_ATTR VkResult VKAPI_CALL get_image_format_properties2(VkPhysicalDevice handle,
                                                            const VkPhysicalDeviceImageFormatInfo2* info,
                                                            VkImageFormatProperties2* out) {
    return image_format_properties(physical(handle)->script, info->format, info->type, info->tiling, info->pNext,
                                   out->imageFormatProperties);
}

// A count of 0 says that sparse images are not supported for any format; the second form below
// answers alike.
VKAPI_ATTR void VKAPI_CALL get_sparse_image_format_properties(VkPhysicalDevice, VkFormat, VkImageType,
                                                              VkSampleCountFlagBits, VkImageUsageFlags,
                                                              VkImageTiling, std::uint32_t* count,
                                                              VkSparseImageFormatProperties*) {
    *count = 0;
}

VKAPI_ATTR void VKAPI_CALL get_sparse_image_format_properties2(VkPhysicalDevice,
                                                               const VkPhysicalDeviceSparseImageFormatInfo2*,
                                                               std::uint32_t* count, VkSparseImageFormatProperties2*) {
    *count = 0;
}

VKAPI_ATTR VkResult VKAPI_CALL enumerate_device_extension_properties(VkPhysicalDevice handle, const char* layer,
                                                                     std::uint32_t* count,
                                                                     VkExtensionProperties* out) {
    // A driver has no layers of its own, so any layer name is refused, even an empty one.
    if (layer != nullptr) return VK_ERROR_LAYER_NOT_PRESENT;
    // Each extension is listed once, however often a script names it: Mesa's
    // vk_common_EnumerateDeviceExtensionProperties (vulkan/runtime/vk_physical_device.c) walks its
    // table of supported extensions, one flag each. The loaders before 1.3.261 (Debian 12 has
    // 1.3.239) count the names without duplicates and then ask the driver for that many
    // (loader.c, terminator_EnumerateDeviceExtensionProperties), so there a name listed twice
    // makes vkCreateDevice answer VK_INCOMPLETE.
    std::vector<std::string> names;
    // Keeps the first mention of each name and the script's order: a, b, a becomes a, b. The list
    // is built afresh in the counting and the listing call, and both arrive at the same length as
    // long as the script is unchanged.
    for (const std::string& name : physical(handle)->script.extensions) {
        if (!has_extension(names, name)) names.push_back(name);
    }
    return enumerate(count, out, static_cast<std::uint32_t>(names.size()),
                     [&](VkExtensionProperties& p, std::uint32_t i) { p = extension(names[i]); });
}

VKAPI_ATTR VkResult VKAPI_CALL enumerate_device_layer_properties(VkPhysicalDevice, std::uint32_t* count,
                                                                 VkLayerProperties*) {
    *count = 0;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL get_tool_properties(VkPhysicalDevice, std::uint32_t* count,
                                                   VkPhysicalDeviceToolProperties*) {
    *count = 0;
    return VK_SUCCESS;
}

// ---- Video queries ----

}  // namespace

// The first entry for the operation wins. The pointer leads into device.codecs, so it holds only
// while that list is unchanged; null means the device lacks the codec. It matches the exact value,
// so a mask with two operations finds nothing unless the script has that mask.
const FakeCodecSupport* codec_support(const FakePhysicalDevice& device, std::uint32_t operation) {
    for (const FakeCodecSupport& codec : device.codecs) {
        if (codec.operation == operation) return &codec;
    }
    return nullptr;
}

// The rules of VkVideoProfileInfoKHR: one codec operation bit, one chroma subsampling bit, one bit
// depth each, and the codec's own profile structure in the chain. Answers the support found.
std::optional<VkResult> check_profile(const char* command, const FakePhysicalDevice& device,
                                      const VkVideoProfileInfoKHR* profile) {
    // Without a proper profile structure the fields below cannot be read, so the check ends here.
    // Most other broken rules are only recorded and the check goes on, so one call can record
    // several.
    if (profile == nullptr || profile->sType != VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR) {
        record_violation(command, "pVideoProfile is not a VkVideoProfileInfoKHR");
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    const std::uint32_t op = profile->videoCodecOperation;
    VkStructureType wanted{};
    // Comparing whole values also enforces the single bit: two operations joined together match no
    // case and end in the default.
    switch (op) {
    case VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR: wanted = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR; break;
    case VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR: wanted = VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_PROFILE_INFO_KHR; break;
    case VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR: wanted = VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PROFILE_INFO_KHR; break;
    case VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR: wanted = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PROFILE_INFO_KHR; break;
    case VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR: wanted = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PROFILE_INFO_KHR; break;
    case VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR: wanted = VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PROFILE_INFO_KHR; break;
    default:
        record_violation(command, "videoCodecOperation is not one decode or encode operation");
        return VK_ERROR_VIDEO_PROFILE_OPERATION_NOT_SUPPORTED_KHR;
    }
    // The search starts behind the profile itself. A missing structure is recorded only, and the
    // answer still depends on what the device supports.
    if (find_in_chain<VkBaseInStructure>(profile->pNext, wanted) == nullptr) {
        record_violation(command, "the codec's profile structure is missing from the profile chain");
    }
    // v & (v - 1) clears the lowest set bit. For 4 that leaves 0, so one bit was set; for 6 it
    // leaves 4, so there were more. Zero has no bit at all and is excluded first.
    const auto one_bit = [](std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
    // Monochrome video has no chroma samples, so its chroma bit depth is exempt from the rule.
    if (!one_bit(profile->chromaSubsampling) || !one_bit(profile->lumaBitDepth) ||
        (profile->chromaSubsampling != VK_VIDEO_CHROMA_SUBSAMPLING_MONOCHROME_BIT_KHR && !one_bit(profile->chromaBitDepth))) {
        record_violation(command, "subsampling and bit depths must each be one bit");
    }
    if (!offers_video(device)) {
        // The Debian loader aborts the process when a driver without video is asked this.
        record_violation(command, "asked of a device without a video queue family");
    }
    // The codec is judged before the format, so a device without the codec gives the codec error
    // even for a bit depth it would also refuse.
    if (codec_support(device, op) == nullptr) return VK_ERROR_VIDEO_PROFILE_CODEC_NOT_SUPPORTED_KHR;
    // Only 8-bit 4:2:0 is supported. Monochrome or 10-bit profiles may be well formed, pass the
    // rules above without a record, and are still refused here.
    if (profile->chromaSubsampling != VK_VIDEO_CHROMA_SUBSAMPLING_420_BIT_KHR ||
        profile->lumaBitDepth != VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR ||
        profile->chromaBitDepth != VK_VIDEO_COMPONENT_BIT_DEPTH_8_BIT_KHR) {
        return VK_ERROR_VIDEO_PROFILE_FORMAT_NOT_SUPPORTED_KHR;
    }
    // An empty answer means the profile is usable. Callers rely on it: after this, codec_support
    // for the same operation does not return null.
    return std::nullopt;
}

namespace {

// The capabilities decode and encode share, and the Std header the profile's codec takes (its 1.0.0).
void fill_video_capabilities(const FakeCodecSupport& codec, const char* std_name, VkVideoCapabilitiesKHR& caps) {
    // Written field by field, not by resetting the structure, because its sType and pNext belong
    // to the caller and the chain is still needed.
    caps.flags = codec.capability_flags;
    caps.minBitstreamBufferOffsetAlignment = codec.bitstream_offset_alignment;
    caps.minBitstreamBufferSizeAlignment = codec.bitstream_size_alignment;
    caps.pictureAccessGranularity = codec.picture_access_granularity;
    caps.minCodedExtent = codec.min_coded_extent;
    caps.maxCodedExtent = codec.max_coded_extent;
    caps.maxDpbSlots = codec.max_dpb_slots;
    caps.maxActiveReferencePictures = codec.max_active_reference_pictures;
    caps.stdHeaderVersion = extension(std_name);
    // extension() set the version to 1. A Std header version is packed as major, minor and patch,
    // so 1.0.0 becomes 1 << 22, which is 4194304.
    caps.stdHeaderVersion.specVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
}

// The encode side of vkGetPhysicalDeviceVideoCapabilitiesKHR: VkVideoEncodeCapabilitiesKHR and
// the codec's encode capability structure must both be chained (VUID-vkGetPhysicalDeviceVideo
// CapabilitiesKHR-pVideoProfile-07186, -07187, -07188, and the AV1 one).
VkResult encode_capabilities(const FakePhysicalDevice& device, std::uint32_t operation, VkVideoCapabilitiesKHR* caps) {
    constexpr const char* kName = "vkGetPhysicalDeviceVideoCapabilitiesKHR";
    // Needs no null test because get_video_capabilities has run check_profile first, and that
    // refuses an operation the device has no codec for.
    const FakeCodecSupport& codec = *codec_support(device, operation);
    auto* encode = find_in_chain<VkVideoEncodeCapabilitiesKHR>(caps, VK_STRUCTURE_TYPE_VIDEO_ENCODE_CAPABILITIES_KHR);
    auto* h264 = find_in_chain<VkVideoEncodeH264CapabilitiesKHR>(caps, VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_CAPABILITIES_KHR);
    auto* h265 = find_in_chain<VkVideoEncodeH265CapabilitiesKHR>(caps, VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_CAPABILITIES_KHR);
    auto* av1 = find_in_chain<VkVideoEncodeAV1CapabilitiesKHR>(caps, VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_CAPABILITIES_KHR);
    // AV1 is the last arm and stands for what is neither H.264 nor H.265, so only encode
    // operations may be passed in.
    const bool codec_chained = operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR   ? h264 != nullptr
                               : operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR ? h265 != nullptr
                                                                                            : av1 != nullptr;
    // Misuse is recorded and the call still succeeds. That is why each structure is tested for
    // null before it is filled below.
    if (encode == nullptr || !codec_chained) {
        record_violation(kName, "VkVideoEncodeCapabilitiesKHR and the codec's encode capability structure must be chained");
    }
    fill_video_capabilities(codec, operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR
                                       ? VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_EXTENSION_NAME
                                   : operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR
                                       ? VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_EXTENSION_NAME
                                       : VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_EXTENSION_NAME,
                            *caps);
    // This part is common to the codecs. The granularity of input pictures is the same scripted
    // value as pictureAccessGranularity in the shared capabilities.
    if (encode != nullptr) {
        encode->flags = 0;
        encode->rateControlModes = codec.rate_control_modes;
        // With one layer, rate control works on the stream as a whole and a caller cannot give
        // temporal layers budgets of their own.
        encode->maxRateControlLayers = 1;
        encode->maxBitrate = codec.encode_max_bitrate;
        encode->maxQualityLevels = codec.max_quality_levels;
        encode->encodeInputPictureGranularity = codec.picture_access_granularity;
        encode->supportedEncodeFeedbackFlags = codec.feedback_flags;
    }
    // The codec structures are filled whenever they are chained, even if the operation asked about
    // is another codec's.
    if (h264 != nullptr) {
        // The script holds the level as a plain number shared by the codecs; each branch casts it
        // to its own codec's level type, so the script must use the values of that enumeration.
        h264->maxLevelIdc = static_cast<StdVideoH264LevelIdc>(codec.encode_max_level);
        h264->maxSliceCount = 1;
        h264->maxPPictureL0ReferenceCount = codec.encode_reference_count;
        // 51 is the highest quantiser of 8-bit H.264, and the same holds for H.265 below.
        h264->maxQp = 51;
    }
    if (h265 != nullptr) {
        h265->maxLevelIdc = static_cast<StdVideoH265LevelIdc>(codec.encode_max_level);
        h265->maxSliceSegmentCount = 1;
        h265->maxTiles = {1, 1};  // RADV and ANV: one tile
        h265->maxSubLayerCount = 1;  // ANV
        // A mask of the coding tree block sizes on offer, taken from the script together with the
        // transform sizes, so that a test can vary them.
        h265->ctbSizes = codec.h265_ctb_sizes;
        h265->transformBlockSizes = codec.h265_transform_block_sizes;
        h265->maxPPictureL0ReferenceCount = codec.encode_reference_count;
        h265->maxQp = 51;
    }
    if (av1 != nullptr) {
        av1->maxLevel = static_cast<StdVideoAV1Level>(codec.encode_max_level);
        av1->codedPictureAlignment = {8, 8};
        // Offers 64 by 64 superblocks only, so a caller cannot choose 128 by 128.
        av1->superblockSizes = VK_VIDEO_ENCODE_AV1_SUPERBLOCK_SIZE_64_BIT_KHR;
        av1->maxSingleReferenceCount = codec.encode_reference_count;
        // Bit 0 stands for the first AV1 reference name, LAST_FRAME, which is thus the only one
        // offered for prediction from a single reference.
        av1->singleReferenceNameMask = 1;
        // RADV's: four temporal layers, one spatial layer, four operating points; tiles of 64 to
        // 4096 samples, at most 2 by 16.
        av1->maxTemporalLayerCount = 4;
        av1->maxSpatialLayerCount = 1;
        av1->maxOperatingPoints = 4;
        av1->maxTiles = {2, 16};
        av1->minTileSize = {64, 64};
        av1->maxTileSize = {4096, 4096};
        // AV1 quantiser indices run from 0 to 255, unlike the 0 to 51 of the other two codecs.
        av1->maxQIndex = 255;
    }
    return VK_SUCCESS;
}

// Records: the chains of the profile and of the capabilities.
VKAPI_ATTR VkResult VKAPI_CALL get_video_capabilities(VkPhysicalDevice handle, const VkVideoProfileInfoKHR* profile,
                                                      VkVideoCapabilitiesKHR* caps) {
    constexpr const char* kName = "vkGetPhysicalDeviceVideoCapabilitiesKHR";
    // The operation is recorded before the profile is checked, so a refused query still shows what
    // was asked.
    if (auto failure = enter(kName, {chain_of(profile), chain_of(caps)}, {}, {profile->videoCodecOperation})) {
        return *failure;
    }
    const FakePhysicalDevice& device = physical(handle)->script;
    // Has to come before the codec look-ups in both branches, which dereference the result without
    // a test.
    if (auto refused = check_profile(kName, device, profile)) return *refused;
    // Encode operations leave here, so the code below deals with decoding only.
    if (is_encode_operation(profile->videoCodecOperation)) return encode_capabilities(device, profile->videoCodecOperation, caps);
    auto* decode = find_in_chain<VkVideoDecodeCapabilitiesKHR>(caps, VK_STRUCTURE_TYPE_VIDEO_DECODE_CAPABILITIES_KHR);
    VkStructureType codec_caps{};
    // The default can only be AV1 decode: check_profile has turned away unknown operations and the
    // encode ones have already left.
    switch (profile->videoCodecOperation) {
    case VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR: codec_caps = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_CAPABILITIES_KHR; break;
    case VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR: codec_caps = VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_CAPABILITIES_KHR; break;
    default: codec_caps = VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_CAPABILITIES_KHR; break;
    }
    // Recorded but not fatal: the base structure is filled regardless, and the decode flags only
    // if there is a place for them.
    if (decode == nullptr || find_in_chain<VkBaseOutStructure>(caps, codec_caps) == nullptr) {
        record_violation(kName, "VkVideoDecodeCapabilitiesKHR and the codec's capability structure must be chained");
    }
    const FakeCodecSupport& codec = *codec_support(device, profile->videoCodecOperation);
    fill_video_capabilities(codec, profile->videoCodecOperation == VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR
                                       ? VK_STD_VULKAN_VIDEO_CODEC_H264_DECODE_EXTENSION_NAME
                                   : profile->videoCodecOperation == VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR
                                       ? VK_STD_VULKAN_VIDEO_CODEC_H265_DECODE_EXTENSION_NAME
                                       : VK_STD_VULKAN_VIDEO_CODEC_AV1_DECODE_EXTENSION_NAME,
                            *caps);
    // The flags tell, among other things, whether output pictures and reference pictures may or
    // must be separate images.
    if (decode != nullptr) decode->flags = codec.decode_flags;
    return VK_SUCCESS;
}

// Records: the format info's chain, its image usage, and whether the call listed (1) or counted (0).
VKAPI_ATTR VkResult VKAPI_CALL get_video_format_properties(VkPhysicalDevice handle,
                                                           const VkPhysicalDeviceVideoFormatInfoKHR* info,
                                                           std::uint32_t* count, VkVideoFormatPropertiesKHR* out) {
    constexpr const char* kName = "vkGetPhysicalDeviceVideoFormatPropertiesKHR";
    if (auto failure = enter(kName, {chain_of(info)}, {}, {info->imageUsage, out == nullptr ? 0u : 1u})) return *failure;
    const FakePhysicalDevice& device = physical(handle)->script;
    const auto* list = find_in_chain<VkVideoProfileListInfoKHR>(info->pNext, VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR);
    // Formats depend on the profile, so without one there is nothing to answer. This also ensures
    // that the loop below runs at least once.
    if (list == nullptr || list->profileCount == 0) {
        record_violation(kName, "a VkVideoProfileListInfoKHR with a profile must be chained");
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    // Set by the loop before it is used: there is at least one profile, and check_profile refuses
    // one whose codec is not supported. With several profiles the last one supplies the formats.
    const FakeCodecSupport* codec = nullptr;
    for (std::uint32_t i = 0; i < list->profileCount; ++i) {
        if (auto refused = check_profile(kName, device, &list->pProfiles[i])) return *refused;
        codec = codec_support(device, list->pProfiles[i].videoCodecOperation);
    }
    // "the implementation returns the formats ... that support the image usage in imageUsage".
    std::vector<VkFormat> formats;
    // Each requested usage bit must be among those offered. Asked for 0110 with 0010 offered, 0100
    // is left over and the list stays empty; the caller then sees a count of 0 with VK_SUCCESS.
    if ((info->imageUsage & ~codec->format_usage) == 0) formats = codec->formats;
    return enumerate(count, out, static_cast<std::uint32_t>(formats.size()),
                     [&](VkVideoFormatPropertiesKHR& p, std::uint32_t i) {
                         if (p.sType != VK_STRUCTURE_TYPE_VIDEO_FORMAT_PROPERTIES_KHR) {
                             record_violation(kName, "entry sType not set");
                         }
                         // The fields are set one at a time so that the entry's sType and pNext
                         // stay as the caller set them.
                         p.format = formats[i];
                         // Zero is the identity swizzle, so each component maps to itself.
                         p.componentMapping = {};
                         p.imageCreateFlags = codec->format_create_flags;
                         p.imageType = VK_IMAGE_TYPE_2D;
                         // Tiling, usage and create flags belong to the codec, so they are the
                         // same for each format in the list.
                         p.imageTiling = codec->format_tiling;
                         p.imageUsageFlags = codec->format_usage;
                     });
}

// ---- Device ----

PFN_vkVoidFunction device_proc(const char* name);

// What each extension needs enabled beside it (the registry's "requires"): AV1 decode is checked
// here because this validation layer does not know it.
void check_extension_dependencies(const std::vector<std::string>& enabled, std::uint32_t api_version) {
    // Says nothing about extensions that are not enabled. A missing dependency is recorded but
    // does not stop the device from being created.
    const auto need = [&](const char* ext, const char* dependency) {
        if (has_extension(enabled, ext) && !has_extension(enabled, dependency)) {
            record_violation("vkCreateDevice", std::string(ext) + " needs " + dependency);
        }
    };
    // Each rule looks one step down. Enabling VK_KHR_video_decode_h264 alone gives one record,
    // about the decode queue; the need for VK_KHR_video_queue is not raised, because the decode
    // queue is not enabled either.
    need("VK_KHR_video_decode_queue", "VK_KHR_video_queue");
    need("VK_KHR_video_decode_h264", "VK_KHR_video_decode_queue");
    need("VK_KHR_video_decode_h265", "VK_KHR_video_decode_queue");
    need("VK_KHR_video_decode_av1", "VK_KHR_video_decode_queue");
    need("VK_KHR_video_encode_queue", "VK_KHR_video_queue");
    need("VK_KHR_video_encode_h264", "VK_KHR_video_encode_queue");
    need("VK_KHR_video_encode_h265", "VK_KHR_video_encode_queue");
    need("VK_KHR_video_encode_av1", "VK_KHR_video_encode_queue");
    // From 1.3 on synchronization2 is part of the core, so the extension is needed only on older
    // devices.
    if (has_extension(enabled, "VK_KHR_video_queue") && api_version < VK_API_VERSION_1_3 &&
        !has_extension(enabled, "VK_KHR_synchronization2")) {
        record_violation("vkCreateDevice", "VK_KHR_video_queue needs VK_KHR_synchronization2 below 1.3");
    }
}

// Records: the chain of the create info, the enabled extensions, then per queue create info
// (family, count, first priority x 1000), and 1 when synchronization2 is enabled in the chain.
VKAPI_ATTR VkResult VKAPI_CALL create_device(VkPhysicalDevice handle, const VkDeviceCreateInfo* info,
                                             const VkAllocationCallbacks*, VkDevice* out) {
    DriverPhysicalDevice* phys = physical(handle);
    std::vector<std::string> extensions;
    // Copied into strings because the caller's array need not outlive the call, while the device
    // keeps the list.
    for (std::uint32_t i = 0; i < info->enabledExtensionCount; ++i) extensions.push_back(info->ppEnabledExtensionNames[i]);
    std::vector<std::uint64_t> values;
    // Three numbers for each queue create info, followed by one flag for the call. Family 2 with
    // one queue of priority 1.0 and synchronization2 enabled is recorded as 2, 1, 1000, 1.
    for (std::uint32_t i = 0; i < info->queueCreateInfoCount; ++i) {
        const VkDeviceQueueCreateInfo& q = info->pQueueCreateInfos[i];
        values.push_back(q.queueFamilyIndex);
        values.push_back(q.queueCount);
        // A priority of 0.5 becomes 500. With no queues requested the priority array is not read
        // and 0 is recorded.
        values.push_back(q.queueCount > 0 ? static_cast<std::uint64_t>(q.pQueuePriorities[0] * 1000.0f) : 0u);
    }
    const auto* v13 = find_in_chain<VkPhysicalDeviceVulkan13Features>(info->pNext, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    const bool sync2 = v13 != nullptr && v13->synchronization2 == VK_TRUE;
    values.push_back(sync2 ? 1u : 0u);
    // Placed after the gathering and before the checks, so each attempt is recorded, including
    // those the checks below refuse.
    if (auto failure = enter("vkCreateDevice", {chain_of(info)}, extensions, values)) return *failure;

    const FakePhysicalDevice& script = phys->script;
    // The support checks run before anything is allocated, so these early returns have nothing to
    // undo.
    for (const std::string& ext : extensions) {
        if (!has_extension(script.extensions, ext)) return VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    check_extension_dependencies(extensions, script.api_version);
    // Enabling a feature the device does not report is answered with an error, as a driver must
    // do, and not just recorded. The AV1 encode feature below is treated alike.
    if (sync2 && !script.synchronization2) return VK_ERROR_FEATURE_NOT_PRESENT;
    const auto* av1_encode = find_in_chain<VkPhysicalDeviceVideoEncodeAV1FeaturesKHR>(
        info->pNext, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VIDEO_ENCODE_AV1_FEATURES_KHR);
    const bool av1_encode_enabled = av1_encode != nullptr && av1_encode->videoEncodeAV1 == VK_TRUE;
    if (av1_encode_enabled && !script.av1_encode_feature) return VK_ERROR_FEATURE_NOT_PRESENT;
    // Recorded only; creation goes on, as in the features query.
    if (v13 != nullptr && script.api_version < VK_API_VERSION_1_3) {
        record_violation("vkCreateDevice", "VkPhysicalDeviceVulkan13Features on a device below 1.3");
    }
    // Held as a plain pointer because ownership passes to the caller with the handle;
    // destroy_device deletes it. Each failing return from here on must delete it first.
    auto* device = new DriverDevice{};
    set_loader_magic_value(device);
    // A borrowed pointer: the instance owns the physical device and has to outlive this device.
    device->physical = phys;
    // The device remembers what was enabled, which may be less than the script offers.
    device->extensions = extensions;
    device->synchronization2 = sync2;
    device->av1_encode = av1_encode_enabled;
    for (std::uint32_t i = 0; i < info->queueCreateInfoCount; ++i) {
        const VkDeviceQueueCreateInfo& q = info->pQueueCreateInfos[i];
        // The index is tested first, and the short circuit keeps the second test from reading past
        // the end of the list.
        if (q.queueFamilyIndex >= script.queue_families.size() ||
            q.queueCount > script.queue_families[q.queueFamilyIndex].queue_count) {
            record_violation("vkCreateDevice", "queue family index or queue count beyond the family's");
            // Frees the queues made so far as well. The object count has not been raised yet, so
            // it needs no correction.
            delete device;
            return VK_ERROR_INITIALIZATION_FAILED;
        }
        // Indices start at 0 for each create info, which is the numbering get_device_queue looks
        // for.
        for (std::uint32_t k = 0; k < q.queueCount; ++k) {
            auto queue = std::make_unique<DriverQueue>();
            // A queue is a dispatchable object like the instance and the device, so it needs the
            // loader's magic value too.
            set_loader_magic_value(queue.get());
            queue->family = q.queueFamilyIndex;
            queue->index = k;
            // The queue lives on the heap, so its address, which serves as the handle, stays the
            // same when the vector grows.
            device->queues.push_back(std::move(queue));
        }
    }
    // Reached only on success, and balanced in destroy_device.
    count_object(1);
    *out = reinterpret_cast<VkDevice>(device);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destroy_device(VkDevice handle, const VkAllocationCallbacks*) {
    // As with the instance, destroying a null handle is allowed and leaves no record.
    if (handle == VK_NULL_HANDLE) return;
    enter("vkDestroyDevice");
    // Objects made from the device should be destroyed before it. Leftovers are counted into the
    // record while the list still exists; the device is deleted all the same.
    if (!as_driver<DriverDevice>(handle)->children.empty()) {
        record_violation("vkDestroyDevice", std::to_string(as_driver<DriverDevice>(handle)->children.size()) +
                                                " objects made from the device are still alive");
    }
    delete as_driver<DriverDevice>(handle);
    count_object(-1);
}

// Records: family and index.
VKAPI_ATTR void VKAPI_CALL get_device_queue(VkDevice handle, std::uint32_t family, std::uint32_t index, VkQueue* out) {
    enter("vkGetDeviceQueue", {}, {}, {family, index});
    *out = VK_NULL_HANDLE;
    // Searches the queues made in create_device instead of making new ones, so asking twice for
    // the same pair gives the same handle.
    for (const auto& queue : as_driver<DriverDevice>(handle)->queues) {
        if (queue->family == family && queue->index == index) *out = reinterpret_cast<VkQueue>(queue.get());
    }
    // A pair that was not requested at creation leaves a null handle and is recorded; the command
    // has no result to report it with.
    if (*out == VK_NULL_HANDLE) record_violation("vkGetDeviceQueue", "no such queue was created with the device");
}

// Recorded as vkGetDeviceQueue, since it hands over to the first form. The flags in the info take
// no part in the search.
VKAPI_ATTR void VKAPI_CALL get_device_queue2(VkDevice handle, const VkDeviceQueueInfo2* info, VkQueue* out) {
    get_device_queue(handle, info->queueFamilyIndex, info->queueIndex, out);
}

// The queue finishes everything submitted on the device.
VKAPI_ATTR VkResult VKAPI_CALL device_wait_idle(VkDevice handle) {
    // If the wait is made to fail, it returns before the pending work is run, so that work stays
    // pending.
    if (auto failure = enter("vkDeviceWaitIdle")) return *failure;
    finish_pending_submissions(as_driver<DriverDevice>(handle));
    return VK_SUCCESS;
}

// A command named in hidden_device_commands is reported as absent even though the driver has it,
// which shows how a caller copes without it. This applies to this look-up only:
// vk_icdGetInstanceProcAddr goes to device_proc directly.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL get_device_proc_addr(VkDevice, const char* name) {
    {
        DriverState& state = driver_state();
        // The lock is held for the set alone and released before the tables are searched.
        std::lock_guard lock(state.mutex);
        if (state.hidden_device_commands.count(name) != 0) return nullptr;
    }
    return device_proc(name);
}

// ---- Look-up tables ----

struct Command {
    // A view, not a copy: the tables name their commands with string literals, which last as long
    // as the program.
    std::string_view name;
    // Stored as the generic function type; whoever calls it has to cast it back to the command's
    // real signature.
    PFN_vkVoidFunction function;
    // True for commands whose first parameter is a VkPhysicalDevice. Only these are answered by
    // vk_icdGetPhysicalDeviceProcAddr, so a new entry with the wrong flag would be missed there or
    // offered wrongly.
    bool physical_device_level;
};

// Built on the first call and kept from then on. A command and its KHR or EXT alias share one
// function, so both are recorded under the core name.
const std::vector<Command>& instance_commands() {
    static const std::vector<Command> commands = {
        {"vkEnumerateInstanceVersion", fn(enumerate_instance_version), false},
        {"vkEnumerateInstanceExtensionProperties", fn(enumerate_instance_extension_properties), false},
        {"vkCreateInstance", fn(create_instance), false},
        {"vkDestroyInstance", fn(destroy_instance), false},
        {"vkEnumeratePhysicalDevices", fn(enumerate_physical_devices), false},
        {"vkGetDeviceProcAddr", fn(get_device_proc_addr), false},
        {"vkGetPhysicalDeviceProperties", fn(get_physical_device_properties), true},
        {"vkGetPhysicalDeviceProperties2", fn(get_physical_device_properties2), true},
        {"vkGetPhysicalDeviceProperties2KHR", fn(get_physical_device_properties2), true},
        {"vkGetPhysicalDeviceFeatures", fn(get_physical_device_features), true},
        {"vkGetPhysicalDeviceFeatures2", fn(get_physical_device_features2), true},
        {"vkGetPhysicalDeviceFeatures2KHR", fn(get_physical_device_features2), true},
        {"vkGetPhysicalDeviceMemoryProperties", fn(get_physical_device_memory_properties), true},
        {"vkGetPhysicalDeviceMemoryProperties2", fn(get_physical_device_memory_properties2), true},
        {"vkGetPhysicalDeviceMemoryProperties2KHR", fn(get_physical_device_memory_properties2), true},
        {"vkGetPhysicalDeviceQueueFamilyProperties", fn(get_queue_family_properties), true},
        {"vkGetPhysicalDeviceQueueFamilyProperties2", fn(get_queue_family_properties2), true},
        {"vkGetPhysicalDeviceQueueFamilyProperties2KHR", fn(get_queue_family_properties2), true},
        {"vkGetPhysicalDeviceFormatProperties", fn(get_format_properties), true},
        {"vkGetPhysicalDeviceFormatProperties2", fn(get_format_properties2), true},
        {"vkGetPhysicalDeviceFormatProperties2KHR", fn(get_format_properties2), true},
        {"vkGetPhysicalDeviceImageFormatProperties", fn(get_image_format_properties), true},
        {"vkGetPhysicalDeviceImageFormatProperties2", fn(get_image_format_properties2), true},
        {"vkGetPhysicalDeviceImageFormatProperties2KHR", fn(get_image_format_properties2), true},
        {"vkGetPhysicalDeviceSparseImageFormatProperties", fn(get_sparse_image_format_properties), true},
        {"vkGetPhysicalDeviceSparseImageFormatProperties2", fn(get_sparse_image_format_properties2), true},
        {"vkGetPhysicalDeviceSparseImageFormatProperties2KHR", fn(get_sparse_image_format_properties2), true},
        {"vkEnumerateDeviceExtensionProperties", fn(enumerate_device_extension_properties), true},
        {"vkEnumerateDeviceLayerProperties", fn(enumerate_device_layer_properties), true},
        {"vkGetPhysicalDeviceToolProperties", fn(get_tool_properties), true},
        {"vkGetPhysicalDeviceToolPropertiesEXT", fn(get_tool_properties), true},
        {"vkCreateDevice", fn(create_device), true},
        {"vkGetPhysicalDeviceVideoCapabilitiesKHR", fn(get_video_capabilities), true},
        {"vkGetPhysicalDeviceVideoFormatPropertiesKHR", fn(get_video_format_properties), true},
    };
    return commands;
}

// Holds only the device commands defined here; device_proc adds the tables of the other groups.
// vkGetDeviceProcAddr stands in both tables because it can be asked for at either level.
const std::vector<Command>& device_commands() {
    static const std::vector<Command> commands = {
        {"vkGetDeviceProcAddr", fn(get_device_proc_addr), false},
        {"vkDestroyDevice", fn(destroy_device), false},
        {"vkGetDeviceQueue", fn(get_device_queue), false},
        {"vkGetDeviceQueue2", fn(get_device_queue2), false},
        {"vkDeviceWaitIdle", fn(device_wait_idle), false},
    };
    return commands;
}

// A linear search in which the first match wins. With physical_only set, a command of another
// level counts as not found.
PFN_vkVoidFunction lookup(const std::vector<Command>& commands, const char* name, bool physical_only) {
    // Must come first: comparing a string_view with a null pointer is undefined.
    if (name == nullptr) return nullptr;
    for (const Command& c : commands) {
        if (c.name == name && (!physical_only || c.physical_device_level)) return c.function;
    }
    return nullptr;
}

// Searches the commands above first, then the tables of each group in the order listed, so an
// earlier table would win if two named the same command.
PFN_vkVoidFunction device_proc(const char* name) {
    if (auto f = lookup(device_commands(), name, false)) return f;
    // lookup answers null both for a null name and for an unknown one, so the name has to be
    // tested again before the comparisons below.
    if (name == nullptr) return nullptr;
    for (const auto* table :
         {&resource_commands(), &coding_commands(), &encode_commands(), &sync_commands(), &host_commands()}) {
        for (const DriverCommand& c : *table) {
            if (c.name == name) return c.function;
        }
    }
    return nullptr;
}

}  // namespace
}  // namespace tavrinel::fakes::vulkan

using namespace tavrinel::fakes::vulkan;

extern "C" {

// Interface version negotiation: the loader offers its highest version, the driver answers the
// highest both speak.
__attribute__((visibility("default"))) VKAPI_ATTR VkResult VKAPI_CALL
vk_icdNegotiateLoaderICDInterfaceVersion(std::uint32_t* supported) {
    // Versions below 2 are refused. Otherwise the lower of the two is settled on: an offer of 7
    // becomes 5, and an offer of 3 stays 3.
    if (*supported < 2) return VK_ERROR_INCOMPATIBLE_DRIVER;
    *supported = std::min(*supported, kInterfaceVersion);
    return VK_SUCCESS;
}

// Global and instance commands, and device commands for the loader's device trampolines.
__attribute__((visibility("default"))) VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL
vk_icdGetInstanceProcAddr(VkInstance, const char* name) {
    // The instance table is asked first, then the device tables, so one call reaches each command
    // the driver has. The instance handle is not used, which lets the global commands be found
    // before an instance exists.
    if (auto f = lookup(instance_commands(), name, false)) return f;
    return device_proc(name);
}

// Physical-device commands only; anything else is NULL, as the interface asks.
__attribute__((visibility("default"))) VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL
vk_icdGetPhysicalDeviceProcAddr(VkInstance, const char* name) {
    // A command that exists at another level, such as vkCreateInstance, gives null here just like
    // an unknown one. The loader can then tell that it must not treat the name as a
    // physical-device command.
    return lookup(instance_commands(), name, true);
}

}  // extern "C"

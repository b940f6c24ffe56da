// The scripted driver's video sessions and their parameters, memory, images, image views, buffers,
// command pools and buffers, fences and queue submission. Written from the Vulkan specification
// (1.3 core with VK_KHR_video_queue, VK_KHR_video_decode_queue and VK_KHR_video_decode_av1);
// every check names the valid-usage rule it stands for. The validation layer checks most of them
// for H.264 and HEVC; the driver checks them again so that AV1, which this release's layer does
// not know, meets the same rules, and so that a test without the layer still sees them.
//
// The GPU is modelled as a queue that runs a submission when its fence is waited for: until then
// the submission is pending, and a test sees whether pending work is left alone (its command
// buffer or fence not reset, nothing it uses destroyed).

#include <algorithm>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "fakes/vulkan/fake_vulkan_objects.hpp"

namespace tavrinel::fakes::vulkan {
namespace {

using namespace objects;
// ---- Memory ----

// Records: allocation size and memory type index.
VKAPI_ATTR VkResult VKAPI_CALL allocate_memory(VkDevice handle, const VkMemoryAllocateInfo* info,
                                               const VkAllocationCallbacks*, VkDeviceMemory* out) {
    constexpr const char* kName = "vkAllocateMemory";
    // The call goes through enter before a rule is looked at. When enter hands back a failure, it
    // is returned as it is, with nothing allocated and the output handle left untouched.
    if (auto failure = enter(kName, {chain_of(info)}, {}, {info->allocationSize, info->memoryTypeIndex})) return *failure;
    DriverDevice* device = device_of(handle);
    const FakePhysicalDevice& script = script_of(device);
    // Unlike the size check below, this one has to return, because the index is used further down
    // to read script.memory_types. With three types in the script, indices 0 to 2 pass and 3 is
    // refused.
    if (info->memoryTypeIndex >= script.memory_types.size()) {
        violation(kName, "VUID-vkAllocateMemory-pAllocateInfo-01714: memoryTypeIndex beyond the memory types");
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    // Size 0 is reported but the allocation still goes through with an empty byte vector. Mapping
    // such memory is reported as well, since offset 0 is then not below the total of 0.
    if (info->allocationSize == 0) violation(kName, "VUID-VkMemoryAllocateInfo-allocationSize-00638: size 0");
    auto memory = std::make_unique<Memory>();
    memory->device = device;
    memory->type = info->memoryTypeIndex;
    memory->flags = script.memory_types[info->memoryTypeIndex];
    // These bytes are the device's side of the memory. They start as zeros, so a test that reads a
    // part nothing has written gets the same result on each run.
    memory->bytes.assign(static_cast<std::size_t>(info->allocationSize), 0);
    // Memory that is not host-coherent gets a second copy, which map_memory hands to the host. It
    // goes stale when the device writes to bytes, until the range is invalidated. For coherent
    // memory host_view stays empty, and the invalidate call relies on that to tell the two kinds
    // apart.
    if ((memory->flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0) memory->host_view = memory->bytes;
    *out = handle_of<VkDeviceMemory>(adopt(device, std::move(memory)));
    return VK_SUCCESS;
}

// Freeing a null handle is allowed and returns before enter, so it is not recorded. The idle check
// must come before release, while the object still exists. An image or buffer bound to this memory
// keeps its pointer to it, so it must not be used afterwards.
VKAPI_ATTR void VKAPI_CALL free_memory(VkDevice handle, VkDeviceMemory memory, const VkAllocationCallbacks*) {
    if (memory == VK_NULL_HANDLE) return;
    enter("vkFreeMemory");
    check_idle("vkFreeMemory", device_of(handle));
    release(object<Memory>(memory));
}

// Records: offset, size and flags.
VKAPI_ATTR VkResult VKAPI_CALL map_memory(VkDevice, VkDeviceMemory handle, VkDeviceSize offset, VkDeviceSize size,
                                          VkMemoryMapFlags flags, void** out) {
    constexpr const char* kName = "vkMapMemory";
    if (auto failure = enter(kName, {}, {}, {offset, size, flags})) return *failure;
    Memory* memory = object<Memory>(handle);
    // Mapping fails outright here, while the range rules that follow report and carry on to hand
    // out a pointer.
    if ((memory->flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0) {
        violation(kName, "VUID-vkMapMemory-memory-00682: memory type is not host-visible");
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    // The mapped state is a flag and not a count: after two maps in a row, which is reported, one
    // unmap clears it.
    if (memory->mapped) violation(kName, "VUID-vkMapMemory-memory-00678: memory is already mapped");
    const VkDeviceSize total = memory->bytes.size();
    if (offset >= total) violation(kName, "VUID-vkMapMemory-offset-00679: offset beyond the allocation");
    // The min keeps the unsigned subtraction from wrapping round when the offset lies past the
    // end. With 4096 bytes and offset 1024, sizes 1 to 3072 pass; with offset 5000 nothing is
    // left, so an explicit size is refused whatever it is.
    if (size != VK_WHOLE_SIZE && (size == 0 || size > total - std::min(offset, total))) {
        violation(kName, "VUID-vkMapMemory-size-00680/00681: size 0 or past the end of the allocation");
    }
    // The flag is set when a submission's Copy runs and cleared when a ToHost operation runs. It
    // covers the whole allocation, so one copy without its barrier is reported even if the mapped
    // range lies elsewhere in the memory.
    if (memory->device_writes_unavailable) {
        violation(kName, "device writes mapped for the host without a barrier to the host stage with host read "
                         "access after them (a fence wait alone does not make them available to the host)");
    }
    memory->mapped = true;
    // Coherent memory maps to the device's own bytes, so device writes show at once; other memory
    // maps to the separate host view. The pointer goes into that vector's storage and stays good
    // only while the vector is not resized.
    const bool coherent = (memory->flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    *out = (coherent ? memory->bytes.data() : memory->host_view.data()) + std::min(offset, total);
    return VK_SUCCESS;
}

// Records: the range count, then per range its offset and size. Brings the device's writes into
// the host's view of memory that is not host-coherent (VkMappedMemoryRange's rules: mapped
// memory, offset and size multiples of nonCoherentAtomSize, 1 here, or VK_WHOLE_SIZE).
VKAPI_ATTR VkResult VKAPI_CALL invalidate_mapped_memory_ranges(VkDevice, std::uint32_t count,
                                                               const VkMappedMemoryRange* ranges) {
    constexpr const char* kName = "vkInvalidateMappedMemoryRanges";
    // The range values are gathered before enter is called because they are part of what it
    // records, so a call that is made to fail still shows which ranges it asked for.
    std::vector<std::uint64_t> values{count};
    for (std::uint32_t i = 0; i < count; ++i) values.insert(values.end(), {ranges[i].offset, ranges[i].size});
    if (auto failure = enter(kName, {}, {}, values)) return *failure;
    for (std::uint32_t i = 0; i < count; ++i) {
        Memory* memory = object<Memory>(ranges[i].memory);
        if (!memory->mapped) violation(kName, "VUID-VkMappedMemoryRange-memory-00684: the memory is not mapped");
        const std::size_t total = memory->bytes.size();
        // Both ends are clamped to the allocation to keep the copy inside the two vectors. With
        // 4096 bytes, offset 4000 and size 500, the copy runs from 4000 to 4096.
        const std::size_t from = std::min<std::size_t>(ranges[i].offset, total);
        const std::size_t to =
            ranges[i].size == VK_WHOLE_SIZE ? total : std::min<std::size_t>(from + ranges[i].size, total);
        // Bytes flow one way, from the device's side to the host's view, and only inside the
        // range; the rest of the view keeps its older contents. Coherent memory has an empty host
        // view and needs no copy.
        if (!memory->host_view.empty()) std::copy(memory->bytes.begin() + from, memory->bytes.begin() + to, memory->host_view.begin() + from);
    }
    return VK_SUCCESS;
}

// Unmapping clears the flag whether or not the memory was mapped. The host view keeps its
// contents, so mapping again shows the same bytes until a later invalidate refreshes them.
VKAPI_ATTR void VKAPI_CALL unmap_memory(VkDevice, VkDeviceMemory handle) {
    enter("vkUnmapMemory");
    Memory* memory = object<Memory>(handle);
    if (!memory->mapped) violation("vkUnmapMemory", "VUID-vkUnmapMemory-memory-00689: memory is not mapped");
    memory->mapped = false;
}

// The rules shared by image and buffer binding (vkBindImageMemory-01044/01047/01048/01049,
// vkBindBufferMemory-07459/01035/01036/01037).
void check_binding(const char* command, bool already_bound, const VkMemoryRequirements& requirements,
                   const Memory& memory, VkDeviceSize offset) {
    // The caller passes whether a memory pointer was set before this call, so the check has to run
    // before the bind function stores the new pointer.
    if (already_bound) violation(command, "the object already has memory bound");
    // Bit n of memoryTypeBits stands for memory type n. With bits 0b0011, types 0 and 1 are
    // accepted, while type 2 tests bit 0b0100 and is reported.
    if ((requirements.memoryTypeBits & (1u << memory.type)) == 0) {
        violation(command, "the memory type is not among the object's memoryTypeBits");
    }
    // The test for zero comes first because a remainder by zero is undefined. Images made here ask
    // for 4096 and buffers for 256, so offset 256 suits a buffer but not an image.
    if (requirements.alignment != 0 && offset % requirements.alignment != 0) {
        violation(command, "memoryOffset is not a multiple of the required alignment");
    }
    // The offset is compared first so that the subtraction cannot wrap, and no sum is formed that
    // could overflow. In an allocation of 8192 bytes, an object at offset 4096 may need up to 4096
    // bytes.
    if (offset > memory.bytes.size() || requirements.size > memory.bytes.size() - offset) {
        violation(command, "the allocation is smaller than the object's required size from memoryOffset");
    }
}

// ---- Images ----

// vkCreateImage for the picture format, checked against what the driver reported for the video
// profile it names. Records: flags, image type, format, width, height, depth, mip levels, array
// layers, samples, tiling, usage, sharing mode, initial layout; chains: the create info, and the
// profile named by its profile list.
VKAPI_ATTR VkResult VKAPI_CALL create_image(VkDevice handle, const VkImageCreateInfo* info,
                                            const VkAllocationCallbacks*, VkImage* out) {
    constexpr const char* kName = "vkCreateImage";
    std::vector<std::vector<VkStructureType>> chains{chain_of(info)};
    // The profile list is optional. When it is there and not empty, the chain of its first profile
    // is recorded after the image's own chain; a test that counts chains sees one or two.
    const auto* list = find_in_chain<VkVideoProfileListInfoKHR>(info->pNext, VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR);
    if (list != nullptr && list->profileCount > 0) chains.push_back(chain_of(list->pProfiles));
    const std::vector<std::uint64_t> values{info->flags,         info->imageType,     info->format,
                                            info->extent.width,  info->extent.height, info->extent.depth,
                                            info->mipLevels,     info->arrayLayers,   info->samples,
                                            info->tiling,        info->usage,         info->sharingMode,
                                            static_cast<std::uint64_t>(info->initialLayout)};
    if (auto failure = enter(kName, chains, {}, values)) return *failure;
    DriverDevice* device = device_of(handle);
    // The result is treated below as the codec operation of the image's profile, with 0 meaning
    // that the image names no usable profile.
    const std::uint32_t operation = profile_in_chain(kName, device, info->pNext);
    // This check and the next mirror each other. An image that asks for both decode and encode
    // usage breaks at least one of them, because a single operation cannot satisfy both; with
    // operation 0 it breaks both.
    if (is_video_decode_usage(info->usage) && (operation == 0 || is_encode_operation(operation))) {
        violation(kName, "VUID-VkImageCreateInfo-usage-04815: video decode usage without a decode profile list");
    }
    if (is_video_encode_usage(info->usage) && (operation == 0 || !is_encode_operation(operation))) {
        violation(kName, "VUID-VkImageCreateInfo-usage-04816: video encode usage without an encode profile list");
    }
    // An image without a video profile, such as a plain copy target, is not held to the codec's
    // format list.
    if (operation != 0) {
        // supportedVideoFormat: a format entry of the profile with this format, image type and
        // tiling, whose create flags and usage contain the image's.
        const FakeCodecSupport* codec = codec_support(script_of(device), operation);
        // The codec pointer may be null, and listed is then false. The condition below tests
        // listed first, so it stops before it reads through that pointer; keep that order.
        const bool listed = codec != nullptr &&
                            std::find(codec->formats.begin(), codec->formats.end(), info->format) != codec->formats.end();
        // Masking with the inverse of the allowed bits leaves just the bits that are not allowed.
        // With 0b0110 allowed, usage 0b0010 leaves 0 and passes, while 0b1010 leaves 0b1000 and is
        // reported.
        if (!listed || info->imageType != VK_IMAGE_TYPE_2D || info->tiling != codec->format_tiling ||
            (info->flags & ~codec->format_create_flags) != 0 || (info->usage & ~codec->format_usage) != 0) {
            violation(kName, "VUID-VkImageCreateInfo-pNext-06811: parameters not among the profile's video format properties");
        }
    }
    // In this format the chroma plane has half the width and half the height of the luma plane, so
    // an odd size such as 1919 has no whole number of chroma samples. The size computed below
    // builds on the same 4:2:0 shape.
    if (info->format == VK_FORMAT_G8_B8R8_2PLANE_420_UNORM) {
        if (info->mipLevels != 1) violation(kName, "VUID-VkImageCreateInfo-format-06410: a Y'CbCr format needs one mip level");
        if (info->samples != VK_SAMPLE_COUNT_1_BIT) violation(kName, "VUID-VkImageCreateInfo-format-06411: one sample");
        if (info->imageType != VK_IMAGE_TYPE_2D) violation(kName, "VUID-VkImageCreateInfo-format-06412: a 2D image");
        if (info->extent.width % 2 != 0 || info->extent.height % 2 != 0) {
            violation(kName, "VUID-VkImageCreateInfo-format-04712/04713: a 4:2:0 format needs even width and height");
        }
    }
    if (info->extent.width == 0 || info->extent.height == 0 || info->extent.depth != 1) {
        violation(kName, "VUID-VkImageCreateInfo-extent-00944/00945/00946: a 2D extent of at least 1 x 1 x 1");
    }
    // A wrong layer count ends the call, where the rules above only report, because the count goes
    // on to size both the memory requirement and the list of layouts.
    if (info->arrayLayers == 0 || info->arrayLayers > 64) {
        violation(kName, "VUID-VkImageCreateInfo-arrayLayers-02256: array layers beyond the format's maximum (64)");
        return VK_ERROR_FORMAT_NOT_SUPPORTED;
    }
    if (info->initialLayout != VK_IMAGE_LAYOUT_UNDEFINED && info->initialLayout != VK_IMAGE_LAYOUT_PREINITIALIZED) {
        violation(kName, "VUID-VkImageCreateInfo-initialLayout-00993: initial layout undefined or preinitialized");
    }
    auto image = std::make_unique<Image>();
    image->device = device;
    // The create info is kept because views, barriers and the subresource layout query read it
    // later. The two pointers are cleared, as they lead into the caller's memory, which need not
    // outlive this call.
    image->info = *info;
    image->info.pNext = nullptr;
    image->info.pQueueFamilyIndices = nullptr;
    image->video_operation = operation;
    image->h264_profile_idc = h264_decode_profile_in_list(info->pNext);
    // A picture takes one byte per pixel for luma and half as much again for chroma: 1920 x 1080
    // gives 3110400 bytes. The width is widened to VkDeviceSize first so that the product is not
    // computed in 32 bits.
    const VkDeviceSize picture = VkDeviceSize{info->extent.width} * info->extent.height * 3 / 2;
    image->requirements.alignment = 4096;
    // The size is rounded up to whole blocks of 4096. Two layers of 1920 x 1080 need 6220800
    // bytes, which is 1518.75 blocks, so 1519 blocks or 6221824 bytes are asked for.
    image->requirements.size = (picture * info->arrayLayers + 4095) / 4096 * 4096;
    image->requirements.memoryTypeBits = existing_types(script_of(device), script_of(device).image_memory_type_bits);
    // Layouts are tracked by layer, since a barrier may move one picture of an array while its
    // neighbours stay as they are. A Transition recorded by cmd_pipeline_barrier2 carries the
    // index of the layer it changes.
    image->layouts.assign(info->arrayLayers, info->initialLayout);
    *out = handle_of<VkImage>(adopt(device, std::move(image)));
    return VK_SUCCESS;
}

// Views made from the image hold a pointer to it, so they have to be destroyed before it.
VKAPI_ATTR void VKAPI_CALL destroy_image(VkDevice handle, VkImage image, const VkAllocationCallbacks*) {
    if (image == VK_NULL_HANDLE) return;
    enter("vkDestroyImage");
    check_idle("vkDestroyImage", device_of(handle));
    release(object<Image>(image));
}

// The numbers were worked out once in create_image, so repeated queries agree, and check_binding
// later compares against the same values the caller was told.
VKAPI_ATTR void VKAPI_CALL get_image_memory_requirements(VkDevice, VkImage image, VkMemoryRequirements* out) {
    enter("vkGetImageMemoryRequirements");
    *out = object<Image>(image)->requirements;
}

// This form does not go through enter, so it leaves no record and cannot be made to fail. It fills
// the requirements alone and leaves the caller's sType and pNext as they were.
VKAPI_ATTR void VKAPI_CALL get_image_memory_requirements2(VkDevice, const VkImageMemoryRequirementsInfo2* info,
                                                          VkMemoryRequirements2* out) {
    out->memoryRequirements = object<Image>(info->image)->requirements;
}

// A linear picture: each layer holds its luma rows, then its interleaved chroma rows.
VKAPI_ATTR void VKAPI_CALL get_image_subresource_layout(VkDevice, VkImage handle, const VkImageSubresource* part,
                                                        VkSubresourceLayout* out) {
    // The layout is derived from the stored extent alone, with no padding between rows. Its array
    // pitch equals the bytes per picture that create_image used, so the last layer ends within the
    // required size.
    const Image* image = object<Image>(handle);
    const VkDeviceSize width = image->info.extent.width;
    const VkDeviceSize luma = width * image->info.extent.height;
    *out = VkSubresourceLayout{};
    out->rowPitch = width;
    out->arrayPitch = luma * 3 / 2;
    // For a 64 x 48 picture, luma takes 3072 bytes and a layer 4608. The chroma plane of layer 1
    // therefore starts at 4608 + 3072 = 7680.
    out->offset = out->arrayPitch * part->arrayLayer +
                  ((part->aspectMask & VK_IMAGE_ASPECT_PLANE_1_BIT) != 0 ? luma : 0);
    // Chroma has half as many bytes as luma, 1536 against 3072 in a 64 x 48 picture. An aspect
    // that names neither plane, such as colour, gets the size of the whole layer.
    out->size = (part->aspectMask & VK_IMAGE_ASPECT_PLANE_1_BIT) != 0 ? luma / 2
                : (part->aspectMask & VK_IMAGE_ASPECT_PLANE_0_BIT) != 0 ? luma : out->arrayPitch;
}

VKAPI_ATTR void VKAPI_CALL get_image_sparse_memory_requirements(VkDevice, VkImage, std::uint32_t* count,
                                                                VkSparseImageMemoryRequirements*) {
    *count = 0;
}

// Records: the offset.
VKAPI_ATTR VkResult VKAPI_CALL bind_image_memory(VkDevice, VkImage handle, VkDeviceMemory memory, VkDeviceSize offset) {
    if (auto failure = enter("vkBindImageMemory", {}, {}, {offset})) return *failure;
    Image* image = object<Image>(handle);
    // The old memory pointer is read here and replaced on the next line. Binding twice is thus
    // reported, after which the image refers to the new memory.
    check_binding("vkBindImageMemory", image->memory != nullptr, image->requirements, *object<Memory>(memory), offset);
    image->memory = object<Memory>(memory);
    return VK_SUCCESS;
}

// Records: view type, format, the four swizzles, aspect, base mip, mip count, base layer, layer count.
VKAPI_ATTR VkResult VKAPI_CALL create_image_view(VkDevice handle, const VkImageViewCreateInfo* info,
                                                 const VkAllocationCallbacks*, VkImageView* out) {
    constexpr const char* kName = "vkCreateImageView";
    const VkImageSubresourceRange& range = info->subresourceRange;
    const std::vector<std::uint64_t> values{info->viewType,       info->format,         info->components.r,
                                            info->components.g,   info->components.b,   info->components.a,
                                            range.aspectMask,     range.baseMipLevel,   range.levelCount,
                                            range.baseArrayLayer, range.layerCount};
    if (auto failure = enter(kName, {chain_of(info)}, {}, values)) return *failure;
    const Image* image = object<Image>(info->image);
    // This fixes the order for callers: create the image, bind its memory, then make views. A
    // breach is reported and the view is still made.
    if (image->memory == nullptr) {
        violation(kName, "a non-sparse image must be bound to memory before a view is made");
    }
    // The marker for the remaining layers is turned into a real count. From base layer 2 of 6 it
    // gives 4. From base layer 8 of 6 the min makes it 0 instead of a wrapped number, and the next
    // check reports it.
    const std::uint32_t layers = range.layerCount == VK_REMAINING_ARRAY_LAYERS
                                     ? image->info.arrayLayers - std::min(range.baseArrayLayer, image->info.arrayLayers)
                                     : range.layerCount;
    if (range.baseArrayLayer >= image->info.arrayLayers || layers == 0 ||
        range.baseArrayLayer + layers > image->info.arrayLayers) {
        violation(kName, "VUID-VkImageViewCreateInfo-subresourceRange-01480/01483: layers beyond the image");
    }
    // Mip level 0 is the sole level accepted, given either as a count of 1 or with the marker for
    // the remaining levels.
    if (range.baseMipLevel != 0 || (range.levelCount != 1 && range.levelCount != VK_REMAINING_MIP_LEVELS)) {
        violation(kName, "VUID-VkImageViewCreateInfo-subresourceRange-01478/01718: mip levels beyond the image");
    }
    if (is_video_decode_usage(image->info.usage) && info->viewType != VK_IMAGE_VIEW_TYPE_2D &&
        info->viewType != VK_IMAGE_VIEW_TYPE_2D_ARRAY) {
        violation(kName, "VUID-VkImageViewCreateInfo-image-04817: a decode image's view must be 2D or a 2D array");
    }
    if (is_video_encode_usage(image->info.usage) && info->viewType != VK_IMAGE_VIEW_TYPE_2D &&
        info->viewType != VK_IMAGE_VIEW_TYPE_2D_ARRAY) {
        violation(kName, "VUID-VkImageViewCreateInfo-image-04818: an encode image's view must be 2D or a 2D array");
    }
    // The resolved count is used here, so the marker for the remaining layers is fine on an image
    // of one layer but is reported for a 2D view from base layer 0 of a six-layer image.
    if (info->viewType == VK_IMAGE_VIEW_TYPE_2D && layers != 1) {
        violation(kName, "VUID-VkImageViewCreateInfo-imageViewType-04973: a 2D view of more than one layer");
    }
    // A view may reinterpret the format only if the image was created for it. The format is
    // compared with the one in the create info stored by create_image.
    if (info->format != image->info.format && (image->info.flags & VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT) == 0) {
        violation(kName, "VUID-VkImageViewCreateInfo-image-01762: another format on an image without mutable format");
    }
    if (range.aspectMask != VK_IMAGE_ASPECT_COLOR_BIT) {
        violation(kName, "a view of the whole picture format must name the colour aspect");
    }
    auto view = std::make_unique<ImageView>();
    view->device = device_of(handle);
    view->image = object<Image>(info->image);
    // The view keeps the resolved layer count, so code that uses it later does not have to deal
    // with the marker value again.
    view->base_layer = range.baseArrayLayer;
    view->layer_count = layers;
    *out = handle_of<VkImageView>(adopt(device_of(handle), std::move(view)));
    return VK_SUCCESS;
}

// Like the image, a view is released only after the idle check, since recorded work may still
// refer to it. A null handle returns early and unrecorded.
VKAPI_ATTR void VKAPI_CALL destroy_image_view(VkDevice handle, VkImageView view, const VkAllocationCallbacks*) {
    if (view == VK_NULL_HANDLE) return;
    enter("vkDestroyImageView");
    check_idle("vkDestroyImageView", device_of(handle));
    release(object<ImageView>(view));
}

// ---- Buffers ----

// Records: flags, size, usage, sharing mode; chain: the create info.
VKAPI_ATTR VkResult VKAPI_CALL create_buffer(VkDevice handle, const VkBufferCreateInfo* info,
                                             const VkAllocationCallbacks*, VkBuffer* out) {
    constexpr const char* kName = "vkCreateBuffer";
    if (auto failure = enter(kName, {chain_of(info)}, {}, {info->flags, info->size, info->usage, info->sharingMode})) {
        return *failure;
    }
    DriverDevice* device = device_of(handle);
    // As for images, 0 is read below as no usable video profile. Buffers without video usage pass
    // either way.
    const std::uint32_t operation = profile_in_chain(kName, device, info->pNext);
    // Source and destination bits are tested together because both need a profile of the same
    // direction. A decode bitstream buffer with an encode profile is reported just like one with
    // no profile.
    if ((info->usage & (VK_BUFFER_USAGE_VIDEO_DECODE_SRC_BIT_KHR | VK_BUFFER_USAGE_VIDEO_DECODE_DST_BIT_KHR)) != 0 &&
        (operation == 0 || is_encode_operation(operation))) {
        violation(kName, "VUID-VkBufferCreateInfo-usage-04813: video decode usage without a decode profile list");
    }
    if ((info->usage & (VK_BUFFER_USAGE_VIDEO_ENCODE_SRC_BIT_KHR | VK_BUFFER_USAGE_VIDEO_ENCODE_DST_BIT_KHR)) != 0 &&
        (operation == 0 || !is_encode_operation(operation))) {
        violation(kName, "VUID-VkBufferCreateInfo-usage-04814: video encode usage without an encode profile list");
    }
    if (info->size == 0) violation(kName, "VUID-VkBufferCreateInfo-size-00912: size 0");
    auto buffer = std::make_unique<Buffer>();
    buffer->device = device;
    // Barriers read the stored size long after this call, so the create info is copied. The
    // pointers in it are cleared because the caller's arrays may be gone by then.
    buffer->info = *info;
    buffer->info.pNext = nullptr;
    buffer->info.pQueueFamilyIndices = nullptr;
    buffer->requirements.alignment = 256;
    // The size is rounded up to a multiple of 256: 1000 bytes become (1000 + 255) / 256 = 4
    // blocks, or 1024 bytes. A size of exactly 1024 stays at 1024.
    buffer->requirements.size = (info->size + 255) / 256 * 256;
    buffer->requirements.memoryTypeBits = existing_types(script_of(device), script_of(device).buffer_memory_type_bits);
    *out = handle_of<VkBuffer>(adopt(device, std::move(buffer)));
    return VK_SUCCESS;
}

// Recorded copies and handoffs hold pointers to the buffer, which is why the idle check comes
// before its release.
VKAPI_ATTR void VKAPI_CALL destroy_buffer(VkDevice handle, VkBuffer buffer, const VkAllocationCallbacks*) {
    if (buffer == VK_NULL_HANDLE) return;
    enter("vkDestroyBuffer");
    check_idle("vkDestroyBuffer", device_of(handle));
    release(object<Buffer>(buffer));
}

VKAPI_ATTR void VKAPI_CALL get_buffer_memory_requirements(VkDevice, VkBuffer buffer, VkMemoryRequirements* out) {
    enter("vkGetBufferMemoryRequirements");
    *out = object<Buffer>(buffer)->requirements;
}

// As with images, this query is not recorded, and it returns the same requirements as the older
// form.
VKAPI_ATTR void VKAPI_CALL get_buffer_memory_requirements2(VkDevice, const VkBufferMemoryRequirementsInfo2* info,
                                                           VkMemoryRequirements2* out) {
    out->memoryRequirements = object<Buffer>(info->buffer)->requirements;
}

// Records: the offset.
VKAPI_ATTR VkResult VKAPI_CALL bind_buffer_memory(VkDevice, VkBuffer handle, VkDeviceMemory memory, VkDeviceSize offset) {
    if (auto failure = enter("vkBindBufferMemory", {}, {}, {offset})) return *failure;
    Buffer* buffer = object<Buffer>(handle);
    // Binding must see the old pointer before it is overwritten on the next line. A ToHost
    // operation takes this memory pointer when its barrier is recorded, so the buffer has to be
    // bound before that.
    check_binding("vkBindBufferMemory", buffer->memory != nullptr, buffer->requirements, *object<Memory>(memory), offset);
    buffer->memory = object<Memory>(memory);
    return VK_SUCCESS;
}

// ---- Video sessions ----

bool format_listed(const FakeCodecSupport& codec, VkFormat format, VkImageUsageFlags usage) {
    // The usage mask belongs to the codec as a whole and not to a single format. A format in the
    // list is therefore still refused when the codec does not offer the role the session needs,
    // such as reference pictures.
    return (usage & ~codec.format_usage) == 0 &&
           std::find(codec.formats.begin(), codec.formats.end(), format) != codec.formats.end();
}

// Records: queue family, flags, picture format, reference picture format, max coded width and
// height, max DPB slots, max active references, std header version; strings: the std header
// name; chains: the create info and its profile.
VKAPI_ATTR VkResult VKAPI_CALL create_video_session(VkDevice handle, const VkVideoSessionCreateInfoKHR* info,
                                                    const VkAllocationCallbacks*, VkVideoSessionKHR* out) {
    constexpr const char* kName = "vkCreateVideoSessionKHR";
    // A missing header is tolerated while the record is built: it counts as version 0 with an
    // empty name. It is reported further down, together with a header of the wrong name.
    const VkExtensionProperties* std_header = info->pStdHeaderVersion;
    const std::vector<std::uint64_t> values{info->queueFamilyIndex,       info->flags,
                                            info->pictureFormat,          info->referencePictureFormat,
                                            info->maxCodedExtent.width,   info->maxCodedExtent.height,
                                            info->maxDpbSlots,            info->maxActiveReferencePictures,
                                            std_header != nullptr ? std_header->specVersion : 0u};
    if (auto failure = enter(kName, {chain_of(info), chain_of(info->pVideoProfile)},
                             {std_header != nullptr ? std_header->extensionName : ""}, values)) {
        return *failure;
    }
    DriverDevice* device = device_of(handle);
    const FakePhysicalDevice& script = script_of(device);
    // The result chosen by check_profile is passed straight back. The return matters for what
    // follows, because the codec's entry in the script is read through a pointer without a further
    // test.
    if (auto refused = check_profile(kName, script, info->pVideoProfile)) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-pVideoProfile-04845: the profile is not supported");
        return *refused;
    }
    const std::uint32_t operation = info->pVideoProfile->videoCodecOperation;
    record_decode_session(*info);
    // The range test must stand first, since the second half uses the index to read the script's
    // families. A family passes if its video operations include the bit of this profile's codec.
    if (info->queueFamilyIndex >= script.queue_families.size() ||
        (script.queue_families[info->queueFamilyIndex].video_operations & operation) == 0) {
        violation(kName, "queueFamilyIndex must name a family that supports the profile's codec operation");
    }
    const FakeCodecSupport& codec = *codec_support(script, operation);
    if ((info->flags & VK_VIDEO_SESSION_CREATE_PROTECTED_CONTENT_BIT_KHR) != 0) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-protectedMemory-07189: protected content not offered");
    }
    const VkExtent2D& e = info->maxCodedExtent;
    // Width and height are compared separately, and both limits are inclusive. If the script
    // offers 64 x 64 up to 4096 x 4096, then 4096 x 64 passes and 4097 x 64 does not.
    if (e.width < codec.min_coded_extent.width || e.height < codec.min_coded_extent.height ||
        e.width > codec.max_coded_extent.width || e.height > codec.max_coded_extent.height) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-maxCodedExtent-04851: outside the profile's coded extents");
    }
    if (info->maxDpbSlots > codec.max_dpb_slots) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-maxDpbSlots-04847: more DPB slots than the profile offers");
    }
    if (info->maxActiveReferencePictures > codec.max_active_reference_pictures) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-maxActiveReferencePictures-04849: more active references "
                         "than the profile offers");
    }
    // The two comparisons differ when just one of the numbers is zero. A session with 0 slots and
    // 0 references passes, as does 8 and 4, but 8 slots with 0 references is reported.
    if ((info->maxDpbSlots == 0) != (info->maxActiveReferencePictures == 0)) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-maxDpbSlots-04850: maxDpbSlots and "
                         "maxActiveReferencePictures must both be zero or both non-zero");
    }
    // The direction decides which role the picture format must have: the output of a decode, or
    // the input of an encode.
    const bool encode = is_encode_operation(operation);
    if (!encode && !format_listed(codec, info->pictureFormat, VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR)) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-pictureFormat-04853: not a decode output format of the profile");
    }
    if (encode && !format_listed(codec, info->pictureFormat, VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR)) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-pictureFormat-04854: not an encode input format of the profile");
    }
    // A session without references has no use for a reference format, so its value is not looked
    // at in that case.
    if (info->maxActiveReferencePictures > 0 &&
        !format_listed(codec, info->referencePictureFormat,
                       encode ? VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR : VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR)) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-referencePictureFormat-04852/04855: not a DPB format");
    }
    if (operation == VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR && !device->av1_encode) {
        violation(kName, "an AV1 encode session needs the videoEncodeAV1 feature enabled on the device");
    }
    // The last name is chosen by elimination, for AV1 encode. Support for another codec operation
    // needs its own branch before it, or that operation would be held to the AV1 encode header.
    const char* std_name = operation == VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR
                               ? VK_STD_VULKAN_VIDEO_CODEC_H264_DECODE_EXTENSION_NAME
                           : operation == VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR
                               ? VK_STD_VULKAN_VIDEO_CODEC_H265_DECODE_EXTENSION_NAME
                           : operation == VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR
                               ? VK_STD_VULKAN_VIDEO_CODEC_AV1_DECODE_EXTENSION_NAME
                           : operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR
                               ? VK_STD_VULKAN_VIDEO_CODEC_H264_ENCODE_EXTENSION_NAME
                           : operation == VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR
                               ? VK_STD_VULKAN_VIDEO_CODEC_H265_ENCODE_EXTENSION_NAME
                               : VK_STD_VULKAN_VIDEO_CODEC_AV1_ENCODE_EXTENSION_NAME;
    // The pointer is tested before the name is read through it, and the version is compared only
    // once the name is right. Version 1.0.0 passes and 1.0.1 is reported as later.
    if (std_header == nullptr || std::strcmp(std_header->extensionName, std_name) != 0) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-pStdHeaderVersion-07190: not the profile's Std header");
    } else if (std_header->specVersion > VK_MAKE_API_VERSION(0, 1, 0, 0)) {
        violation(kName, "VUID-VkVideoSessionCreateInfoKHR-pStdHeaderVersion-07191: a later Std header version");
    }
    auto session = std::make_unique<VideoSession>();
    session->device = device;
    session->operation = operation;
    // The session works on its own copy of the scripted list, so the filtering of the memory type
    // bits in the next line does not change the script for other sessions.
    session->requirements = script.session_memory;
    for (FakeSessionMemory& r : session->requirements) r.memory_type_bits = existing_types(script, r.memory_type_bits);
    // This list runs parallel to requirements: entry i tells whether requirement i has memory.
    // bind_video_session_memory depends on the two keeping the same order and length.
    session->bound.assign(session->requirements.size(), false);
    session->max_coded_extent = info->maxCodedExtent;
    session->max_dpb_slots = info->maxDpbSlots;
    session->max_active_references = info->maxActiveReferencePictures;
    // There is one flag for each DPB slot the session asked for, and none is active at first. A
    // reset that runs later brings the flags back to this state.
    session->active_slots.assign(info->maxDpbSlots, false);
    if (!encode) note_decode_profile(*session, *info->pVideoProfile, codec);
    *out = handle_of<VkVideoSessionKHR>(adopt(device, std::move(session)));
    return VK_SUCCESS;
}

// Parameters objects keep a pointer to their session, so they should not be used once the session
// is gone.
VKAPI_ATTR void VKAPI_CALL destroy_video_session(VkDevice handle, VkVideoSessionKHR session,
                                                 const VkAllocationCallbacks*) {
    if (session == VK_NULL_HANDLE) return;
    enter("vkDestroyVideoSessionKHR");
    check_idle("vkDestroyVideoSessionKHR", device_of(handle));
    release(object<VideoSession>(session));
}

// Records: whether the call listed (1) or counted (0).
VKAPI_ATTR VkResult VKAPI_CALL get_video_session_memory_requirements(VkDevice, VkVideoSessionKHR handle,
                                                                     std::uint32_t* count,
                                                                     VkVideoSessionMemoryRequirementsKHR* out) {
    constexpr const char* kName = "vkGetVideoSessionMemoryRequirementsKHR";
    if (auto failure = enter(kName, {}, {}, {out == nullptr ? 0u : 1u})) return *failure;
    const VideoSession* session = object<VideoSession>(handle);
    const auto& list = session->requirements;
    // Vulkan queries lists in two calls. The first passes no array and learns the count; the
    // second passes an array and its capacity.
    if (out == nullptr) {
        *count = static_cast<std::uint32_t>(list.size());
        return VK_SUCCESS;
    }
    // At most the caller's capacity is written. With three requirements and room for two, two
    // entries are filled, the count becomes 2 and the result is VK_INCOMPLETE, so the caller can
    // tell that the list was cut short.
    const std::uint32_t n = std::min<std::uint32_t>(*count, static_cast<std::uint32_t>(list.size()));
    for (std::uint32_t i = 0; i < n; ++i) {
        if (out[i].sType != VK_STRUCTURE_TYPE_VIDEO_SESSION_MEMORY_REQUIREMENTS_KHR) {
            violation(kName, "VUID-VkVideoSessionMemoryRequirementsKHR-sType-sType: entry sType not set");
        }
        out[i].memoryBindIndex = list[i].bind_index;
        // The alignment of 4096 reported here is the same number that bind_video_session_memory
        // tests offsets against; a change to one needs the same change to the other.
        out[i].memoryRequirements = {list[i].size, 4096, list[i].memory_type_bits};
    }
    *count = n;
    return n < list.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

// Records: per binding its bind index, offset and size.
VKAPI_ATTR VkResult VKAPI_CALL bind_video_session_memory(VkDevice, VkVideoSessionKHR handle, std::uint32_t count,
                                                         const VkBindVideoSessionMemoryInfoKHR* binds) {
    constexpr const char* kName = "vkBindVideoSessionMemoryKHR";
    std::vector<std::uint64_t> values;
    for (std::uint32_t i = 0; i < count; ++i) {
        values.insert(values.end(), {binds[i].memoryBindIndex, binds[i].memoryOffset, binds[i].memorySize});
    }
    if (auto failure = enter(kName, {}, {}, values)) return *failure;
    VideoSession* session = object<VideoSession>(handle);
    std::vector<std::uint32_t> seen;
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkBindVideoSessionMemoryInfoKHR& bind = binds[i];
        // The bind index is a label from the script and not a position, so it has to be searched
        // for. With labels 0, 2 and 5, label 5 is found at position 2.
        const auto it = std::find_if(session->requirements.begin(), session->requirements.end(),
                                     [&](const FakeSessionMemory& r) { return r.bind_index == bind.memoryBindIndex; });
        // Without a matching requirement there is nothing to compare the binding with, so the loop
        // moves on to the next one. The other breaches below are reported without skipping the
        // rest.
        if (it == session->requirements.end()) {
            violation(kName, "VUID-vkBindVideoSessionMemoryKHR-pBindSessionMemoryInfos-07197: no such bind index");
            continue;
        }
        // The seen list covers this call alone, while session->bound carries over from earlier
        // calls. A label given twice in one call breaks both rules, because its first use has
        // already set the bound flag.
        if (std::find(seen.begin(), seen.end(), bind.memoryBindIndex) != seen.end()) {
            violation(kName, "VUID-vkBindVideoSessionMemoryKHR-memoryBindIndex-07196: a bind index twice in one call");
        }
        seen.push_back(bind.memoryBindIndex);
        const std::size_t at = static_cast<std::size_t>(it - session->requirements.begin());
        if (session->bound[at]) {
            violation(kName, "VUID-vkBindVideoSessionMemoryKHR-videoSession-07195: the binding is already bound");
        }
        const Memory& memory = *object<Memory>(bind.memory);
        if ((it->memory_type_bits & (1u << memory.type)) == 0) {
            violation(kName, "VUID-vkBindVideoSessionMemoryKHR-pBindSessionMemoryInfos-07198: memory type not allowed");
        }
        if (bind.memoryOffset % 4096 != 0) {
            violation(kName, "VUID-vkBindVideoSessionMemoryKHR-pBindSessionMemoryInfos-07199: offset not aligned");
        }
        // The size must match exactly; more is not accepted either. If 65536 bytes are required, a
        // binding of 131072 is reported even when the allocation has room for it.
        if (bind.memorySize != it->size) {
            violation(kName, "VUID-vkBindVideoSessionMemoryKHR-pBindSessionMemoryInfos-07200: size is not the required size");
        }
        if (bind.memoryOffset > memory.bytes.size() || bind.memorySize > memory.bytes.size() - bind.memoryOffset) {
            violation(kName, "VUID-VkBindVideoSessionMemoryInfoKHR-memorySize-07202: past the end of the allocation");
        }
        // Only the fact that the requirement is bound is kept on the session, not which memory or
        // offset was used.
        session->bound[at] = true;
    }
    return VK_SUCCESS;
}

// Records: flags, whether a template is given, then by codec: H.264 the max SPS and PPS counts and
// the added SPS and PPS counts; HEVC the max VPS, SPS and PPS counts and the added ones; AV1
// whether a sequence header is given. Chain: the create info.
VKAPI_ATTR VkResult VKAPI_CALL create_video_session_parameters(VkDevice handle,
                                                               const VkVideoSessionParametersCreateInfoKHR* info,
                                                               const VkAllocationCallbacks*,
                                                               VkVideoSessionParametersKHR* out) {
    constexpr const char* kName = "vkCreateVideoSessionParametersKHR";
    std::vector<std::uint64_t> values{info->flags, info->videoSessionParametersTemplate != VK_NULL_HANDLE ? 1u : 0u};
    // The three lookups are for decode structures. Their presence sets the length of the record: 6
    // values with the H.264 structure, 8 with the HEVC one and 3 with the AV1 one, while a chain
    // with none of them gives the 2 leading values.
    const auto* h264 = find_in_chain<VkVideoDecodeH264SessionParametersCreateInfoKHR>(
        info->pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR);
    const auto* hevc = find_in_chain<VkVideoDecodeH265SessionParametersCreateInfoKHR>(
        info->pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_SESSION_PARAMETERS_CREATE_INFO_KHR);
    const auto* av1 = find_in_chain<VkVideoDecodeAV1SessionParametersCreateInfoKHR>(
        info->pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR);
    if (h264 != nullptr) {
        // The structure with the sets to add is optional. When it is absent the added counts are
        // recorded as 0, and the maximum counts are still there.
        const auto* add = h264->pParametersAddInfo;
        values.insert(values.end(), {h264->maxStdSPSCount, h264->maxStdPPSCount, add ? add->stdSPSCount : 0u,
                                     add ? add->stdPPSCount : 0u});
    }
    if (hevc != nullptr) {
        const auto* add = hevc->pParametersAddInfo;
        values.insert(values.end(), {hevc->maxStdVPSCount, hevc->maxStdSPSCount, hevc->maxStdPPSCount,
                                     add ? add->stdVPSCount : 0u, add ? add->stdSPSCount : 0u,
                                     add ? add->stdPPSCount : 0u});
    }
    if (av1 != nullptr) values.push_back(av1->pStdSequenceHeader != nullptr ? 1u : 0u);
    if (auto failure = enter(kName, {chain_of(info)}, {}, values)) return *failure;

    VideoSession* session = object<VideoSession>(info->videoSession);
    if (!is_encode_operation(session->operation)) record_decode_parameters(*info);
    // Encode sessions are finished inside this branch and return. The switch below thus deals with
    // decode operations alone.
    if (is_encode_operation(session->operation)) {
        auto parameters = std::make_unique<SessionParameters>();
        parameters->device = device_of(handle);
        parameters->session = session;
        // The sets are copied first and the rules are then checked on the copy. The copy is needed
        // in its own right, as the caller's structures need not outlive the call.
        copy_encode_parameter_sets(kName, session->operation, *info, parameters->sets);
        check_encode_parameter_rules(kName, script_of(parameters->device), session->operation, parameters->sets);
        *out = handle_of<VkVideoSessionParametersKHR>(adopt(device_of(handle), std::move(parameters)));
        return VK_SUCCESS;
    }
    // The session's operation decides which structure is required, not the chain. An H.264 session
    // given only the HEVC structure is reported as lacking its create info.
    switch (session->operation) {
        case VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR:
            // The null test has to lead, because the branch after it reads through the pointer.
            // With a maximum of 1 SPS, adding 2 is reported, and adding none passes.
            if (h264 == nullptr) {
                violation(kName, "VUID-VkVideoSessionParametersCreateInfoKHR-videoSession-07203: no H.264 create info");
            } else if (h264->pParametersAddInfo != nullptr &&
                       (h264->pParametersAddInfo->stdSPSCount > h264->maxStdSPSCount ||
                        h264->pParametersAddInfo->stdPPSCount > h264->maxStdPPSCount)) {
                violation(kName, "VUID-VkVideoSessionParametersCreateInfoKHR-videoSession-07204: more SPS or PPS "
                                 "entries than the maximum counts");
            }
            break;
        case VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR:
            if (hevc == nullptr) {
                violation(kName, "VUID-VkVideoSessionParametersCreateInfoKHR-videoSession-07206: no H.265 create info");
            } else if (hevc->pParametersAddInfo != nullptr &&
                       (hevc->pParametersAddInfo->stdVPSCount > hevc->maxStdVPSCount ||
                        hevc->pParametersAddInfo->stdSPSCount > hevc->maxStdSPSCount ||
                        hevc->pParametersAddInfo->stdPPSCount > hevc->maxStdPPSCount)) {
                violation(kName, "VUID-VkVideoSessionParametersCreateInfoKHR-videoSession-07207: more VPS, SPS or "
                                 "PPS entries than the maximum counts");
            }
            break;
        // AV1 decode arrives here as the remaining case. It carries one sequence header in place
        // of counted sets, so the header has to be given when the object is created.
        default:
            if (av1 == nullptr || av1->pStdSequenceHeader == nullptr) {
                violation(kName, "an AV1 session needs VkVideoDecodeAV1SessionParametersCreateInfoKHR "
                                 "with a sequence header");
            }
            if (info->videoSessionParametersTemplate != VK_NULL_HANDLE) {
                violation(kName, "an AV1 session takes no parameters template");
            }
            break;
    }
    auto parameters = std::make_unique<SessionParameters>();
    parameters->device = device_of(handle);
    parameters->session = session;
    // The decode sets are copied into the object, so it does not depend on the caller's pointers
    // after this call.
    copy_decode_parameter_sets(*info, parameters->decode_sets);
    *out = handle_of<VkVideoSessionParametersKHR>(adopt(device_of(handle), std::move(parameters)));
    return VK_SUCCESS;
}

// The session itself is left alone: the object refers to it but does not own it.
VKAPI_ATTR void VKAPI_CALL destroy_video_session_parameters(VkDevice handle, VkVideoSessionParametersKHR parameters,
                                                            const VkAllocationCallbacks*) {
    if (parameters == VK_NULL_HANDLE) return;
    enter("vkDestroyVideoSessionParametersKHR");
    check_idle("vkDestroyVideoSessionParametersKHR", device_of(handle));
    release(object<SessionParameters>(parameters));
}

// ---- Command pools and buffers ----

// Records: flags and queue family.
VKAPI_ATTR VkResult VKAPI_CALL create_command_pool(VkDevice handle, const VkCommandPoolCreateInfo* info,
                                                   const VkAllocationCallbacks*, VkCommandPool* out) {
    constexpr const char* kName = "vkCreateCommandPool";
    if (auto failure = enter(kName, {chain_of(info)}, {}, {info->flags, info->queueFamilyIndex})) return *failure;
    DriverDevice* device = device_of(handle);
    // A family that exists in the script is not enough; the device must have been created with a
    // queue of that family, so the search goes through the device's own queues.
    const bool created = std::any_of(device->queues.begin(), device->queues.end(),
                                     [&](const auto& q) { return q->family == info->queueFamilyIndex; });
    if (!created) {
        violation(kName, "VUID-vkCreateCommandPool-queueFamilyIndex-01937: no queue of the family was created");
    }
    auto pool = std::make_unique<CommandPool>();
    pool->device = device;
    pool->family = info->queueFamilyIndex;
    pool->flags = info->flags;
    *out = handle_of<VkCommandPool>(adopt(device, std::move(pool)));
    return VK_SUCCESS;
}

// The pool owns its command buffers, so releasing it ends them too. A waiting submission holds
// plain pointers to its buffers, which is why a pending buffer is reported first, before the
// general idle check.
VKAPI_ATTR void VKAPI_CALL destroy_command_pool(VkDevice handle, VkCommandPool pool, const VkAllocationCallbacks*) {
    if (pool == VK_NULL_HANDLE) return;
    enter("vkDestroyCommandPool");
    CommandPool* p = object<CommandPool>(pool);
    for (const auto& buffer : p->buffers) {
        if (buffer->state == Recording::Pending) {
            violation("vkDestroyCommandPool", "VUID-vkDestroyCommandPool-commandPool-00041: a command buffer is pending");
        }
    }
    check_idle("vkDestroyCommandPool", device_of(handle));
    release(p);
}

// Records: level and count.
VKAPI_ATTR VkResult VKAPI_CALL allocate_command_buffers(VkDevice handle, const VkCommandBufferAllocateInfo* info,
                                                        VkCommandBuffer* out) {
    constexpr const char* kName = "vkAllocateCommandBuffers";
    if (auto failure = enter(kName, {chain_of(info)}, {}, {info->level, info->commandBufferCount})) return *failure;
    if (info->commandBufferCount == 0) {
        violation(kName, "commandBufferCount must be greater than 0");
    }
    CommandPool* pool = object<CommandPool>(info->commandPool);
    for (std::uint32_t i = 0; i < info->commandBufferCount; ++i) {
        auto buffer = std::make_unique<CommandBuffer>();
        // A command buffer is a dispatchable handle, and the Vulkan loader expects its magic value
        // at the start of such an object, where it later stores its dispatch pointer. The value
        // must be set before the handle is given out.
        set_loader_magic_value(buffer.get());
        buffer->device = device_of(handle);
        buffer->pool = pool;
        // The handle is the address of the object itself. It is taken before ownership moves into
        // the pool, and it stays valid when the pool's list grows, because the list moves the
        // owning pointers and not the objects.
        out[i] = reinterpret_cast<VkCommandBuffer>(buffer.get());
        pool->buffers.push_back(std::move(buffer));
    }
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL free_command_buffers(VkDevice, VkCommandPool pool, std::uint32_t count,
                                                const VkCommandBuffer* buffers) {
    enter("vkFreeCommandBuffers");
    auto& owned = object<CommandPool>(pool)->buffers;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* target = reinterpret_cast<CommandBuffer*>(buffers[i]);
        // Null entries are allowed in the array and are skipped by this test.
        if (target != nullptr && target->state == Recording::Pending) {
            violation("vkFreeCommandBuffers", "VUID-vkFreeCommandBuffers-pCommandBuffers-00047: a pending command buffer");
        }
        // Erasing the owning pointer destroys the command buffer. A null entry, or a buffer that
        // belongs to another pool, matches nothing in this list and removes nothing.
        owned.erase(std::remove_if(owned.begin(), owned.end(), [&](const auto& b) { return b.get() == target; }),
                    owned.end());
    }
}


// Records: flags.
VKAPI_ATTR VkResult VKAPI_CALL reset_command_buffer(VkCommandBuffer handle, VkCommandBufferResetFlags flags) {
    constexpr const char* kName = "vkResetCommandBuffer";
    if (auto failure = enter(kName, {}, {}, {flags})) return *failure;
    CommandBuffer* buffer = command_buffer(handle);
    // The permission comes from the flags the pool was created with, so it holds for the pool's
    // buffers as a group.
    if ((buffer->pool->flags & VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT) == 0) {
        violation(kName, "VUID-vkResetCommandBuffer-commandBuffer-00046: the pool does not allow resetting");
    }
    if (buffer->state == Recording::Pending) {
        violation(kName, "VUID-vkResetCommandBuffer-commandBuffer-00045: the command buffer is pending");
    }
    // The buffer returns to the initial state even after a reported breach. The recorded
    // operations go with it, and so do the open coding scope and its bound slots, which would
    // otherwise leak into the next recording.
    buffer->state = Recording::Initial;
    buffer->operations.clear();
    buffer->coding = nullptr;
    buffer->bound_slots.clear();
    return VK_SUCCESS;
}

// Records: usage flags.
VKAPI_ATTR VkResult VKAPI_CALL begin_command_buffer(VkCommandBuffer handle, const VkCommandBufferBeginInfo* info) {
    constexpr const char* kName = "vkBeginCommandBuffer";
    if (auto failure = enter(kName, {chain_of(info)}, {}, {info->flags})) return *failure;
    CommandBuffer* buffer = command_buffer(handle);
    if (buffer->state == Recording::Recording || buffer->state == Recording::Pending) {
        violation(kName, "VUID-vkBeginCommandBuffer-commandBuffer-00049: recording or pending");
    }
    // Beginning a buffer that is not in the initial state resets it implicitly, which the pool has
    // to permit. It applies, for example, to a one-time buffer that run has left invalid, or to an
    // executable one about to be recorded afresh.
    if (buffer->state != Recording::Initial &&
        (buffer->pool->flags & VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT) == 0) {
        violation(kName, "VUID-vkBeginCommandBuffer-commandBuffer-00050: not in the initial state");
    }
    buffer->state = Recording::Recording;
    // The usage flags are kept because run reads them after the work is done, to choose between
    // the invalid and the executable state.
    buffer->usage = info->flags;
    // Starting over clears the same three things as reset_command_buffer, so commands from an
    // earlier recording are not run a second time.
    buffer->operations.clear();
    buffer->coding = nullptr;
    buffer->bound_slots.clear();
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL end_command_buffer(VkCommandBuffer handle) {
    constexpr const char* kName = "vkEndCommandBuffer";
    if (auto failure = enter(kName)) return *failure;
    CommandBuffer* buffer = command_buffer(handle);
    if (buffer->state != Recording::Recording) {
        violation(kName, "VUID-vkEndCommandBuffer-commandBuffer-00059: not recording");
    }
    // The coding pointer is set while a video coding scope is open, so a value still there means
    // that the scope was begun and not ended.
    if (buffer->coding != nullptr) {
        violation(kName, "VUID-vkEndCommandBuffer-None-06991: a video coding scope is still open");
    }
    // This is the state queue_submit2 asks for. It is set even when a rule above was broken, so
    // the test can go on to submit.
    buffer->state = Recording::Executable;
    return VK_SUCCESS;
}


// Accesses a stage mask may carry (VkImageMemoryBarrier2 srcAccessMask-03900 and on): memory
// read and write go with any stage; video decode, host and transfer accesses need their stage.
void check_stage_access(const char* command, VkPipelineStageFlags2 stages, VkAccessFlags2 access) {
    // The all-commands stage satisfies each rule below by itself, so it is worked out once here.
    const bool all = (stages & VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT) != 0;
    // A rule applies only if the access mask has one of its bits. Host read with the video decode
    // stage alone is reported; host read with the host and decode stages together passes, since
    // one matching stage is enough.
    const auto need = [&](VkAccessFlags2 bits, VkPipelineStageFlags2 stage, const char* rule) {
        if ((access & bits) != 0 && !all && (stages & stage) == 0) violation(command, rule);
    };
    need(VK_ACCESS_2_VIDEO_DECODE_READ_BIT_KHR | VK_ACCESS_2_VIDEO_DECODE_WRITE_BIT_KHR,
         VK_PIPELINE_STAGE_2_VIDEO_DECODE_BIT_KHR, "VUID-VkImageMemoryBarrier2-srcAccessMask-04858: decode access "
                                                   "without the video decode stage");
    need(VK_ACCESS_2_HOST_READ_BIT | VK_ACCESS_2_HOST_WRITE_BIT, VK_PIPELINE_STAGE_2_HOST_BIT,
         "VUID-VkImageMemoryBarrier2-srcAccessMask-03915: host access without the host stage");
    // Three stage bits count as transfer stages here, and one of them is enough for a transfer
    // access.
    need(VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT,
         VK_PIPELINE_STAGE_2_TRANSFER_BIT | VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT,
         "VUID-VkImageMemoryBarrier2-srcAccessMask-03914: transfer access without a transfer stage");
}

// Stages the queue family can run (VUID-vkCmdPipelineBarrier2-srcStageMask-03849/dstStageMask-03850).
void check_family_stages(const char* command, VkQueueFlags family, VkPipelineStageFlags2 stages) {
    // The caller passes source and destination stages combined, so a stage that the family cannot
    // run is found on whichever side of the barrier it stands.
    if ((stages & VK_PIPELINE_STAGE_2_VIDEO_DECODE_BIT_KHR) != 0 && (family & VK_QUEUE_VIDEO_DECODE_BIT_KHR) == 0) {
        violation(command, "VUID-vkCmdPipelineBarrier2-srcStageMask-03849: video decode stage on a family without decode");
    }
    const VkPipelineStageFlags2 transfer =
        VK_PIPELINE_STAGE_2_TRANSFER_BIT | VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    // Graphics and compute families can also copy in Vulkan, even when they do not list the
    // transfer flag, so one of the three flags is enough.
    if ((stages & transfer) != 0 &&
        (family & (VK_QUEUE_TRANSFER_BIT | VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) == 0) {
        violation(command, "VUID-vkCmdPipelineBarrier2-srcStageMask-03849: transfer stage on a family without copies");
    }
}

// The layouts an image's usage allows (VkImageMemoryBarrier2 oldLayout-01212/01213, 07120-07123).
void check_layout_usage(const char* command, const Image& image, VkImageLayout layout) {
    const auto need = [&](VkImageUsageFlags usage, const char* rule) {
        if ((image.info.usage & usage) == 0) violation(command, rule);
    };
    // Layouts without a case, such as undefined or general, ask for no particular usage. That lets
    // an old layout of undefined through, which is how a picture's first transition starts.
    switch (layout) {
        case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
            need(VK_IMAGE_USAGE_TRANSFER_SRC_BIT, "VUID-VkImageMemoryBarrier2-oldLayout-01212: transfer source layout");
            break;
        case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
            need(VK_IMAGE_USAGE_TRANSFER_DST_BIT, "VUID-VkImageMemoryBarrier2-oldLayout-01213: transfer destination layout");
            break;
        case VK_IMAGE_LAYOUT_VIDEO_DECODE_DST_KHR:
            need(VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR, "VUID-VkImageMemoryBarrier2-srcQueueFamilyIndex-07120: decode "
                                                          "destination layout");
            break;
        case VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR:
            need(VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR, "VUID-VkImageMemoryBarrier2-srcQueueFamilyIndex-07122: decode "
                                                          "DPB layout");
            break;
        default: break;
    }
    // The encode layouts are newer than this header's VkImageLayout.
    if (layout == VK_IMAGE_LAYOUT_VIDEO_ENCODE_SRC_KHR) {
        need(VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR, "VUID-VkImageMemoryBarrier2-srcQueueFamilyIndex-07121: encode "
                                                      "source layout");
    }
    if (layout == VK_IMAGE_LAYOUT_VIDEO_ENCODE_DPB_KHR) {
        need(VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR, "VUID-VkImageMemoryBarrier2-srcQueueFamilyIndex-07123: encode "
                                                      "DPB layout");
    }
}

// Records: image, buffer and memory barrier counts and the dependency flags; then per image
// barrier its source stage and access, destination stage and access, old and new layout, source
// and destination queue family, aspect, base mip, mip count, base layer, layer count (13 values);
// then per buffer barrier its source stage and access, destination stage and access, source and
// destination queue family, offset and size (8 values). Chains: the dependency info, then each
// image barrier, then each buffer barrier.
VKAPI_ATTR void VKAPI_CALL cmd_pipeline_barrier2(VkCommandBuffer handle, const VkDependencyInfo* info) {
    constexpr const char* kName = "vkCmdPipelineBarrier2";
    std::vector<std::vector<VkStructureType>> chains{chain_of(info)};
    std::vector<std::uint64_t> values{info->imageMemoryBarrierCount, info->bufferMemoryBarrierCount,
                                      info->memoryBarrierCount, info->dependencyFlags};
    // This first pass only gathers the record; the rules are checked in a second pass after enter.
    // The positions are fixed: image barrier i starts at value 4 + 13 * i, so with two image
    // barriers the first buffer barrier starts at 4 + 26 = 30.
    for (std::uint32_t i = 0; i < info->imageMemoryBarrierCount; ++i) {
        const VkImageMemoryBarrier2& b = info->pImageMemoryBarriers[i];
        chains.push_back(chain_of(&b));
        const VkImageSubresourceRange& r = b.subresourceRange;
        values.insert(values.end(), {b.srcStageMask, b.srcAccessMask, b.dstStageMask, b.dstAccessMask,
                                     static_cast<std::uint64_t>(b.oldLayout), static_cast<std::uint64_t>(b.newLayout),
                                     b.srcQueueFamilyIndex, b.dstQueueFamilyIndex, r.aspectMask, r.baseMipLevel,
                                     r.levelCount, r.baseArrayLayer, r.layerCount});
    }
    for (std::uint32_t i = 0; i < info->bufferMemoryBarrierCount; ++i) {
        const VkBufferMemoryBarrier2& b = info->pBufferMemoryBarriers[i];
        chains.push_back(chain_of(&b));
        values.insert(values.end(), {b.srcStageMask, b.srcAccessMask, b.dstStageMask, b.dstAccessMask,
                                     b.srcQueueFamilyIndex, b.dstQueueFamilyIndex, b.offset, b.size});
    }
    // The Vulkan command returns nothing, so a failure from enter has nowhere to go and its result
    // is not used.
    enter(kName, chains, {}, values);
    // Barriers may be recorded inside or outside a video coding scope. With CodingScope::Both the
    // function returns the buffer in either case, which is why it is used below without a null
    // test.
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Both);
    if (!buffer->device->synchronization2) {
        violation(kName, "VUID-vkCmdPipelineBarrier2-synchronization2-03848: synchronization2 is not enabled");
    }
    const VkQueueFlags family = family_flags(*buffer);
    for (std::uint32_t i = 0; i < info->imageMemoryBarrierCount; ++i) {
        const VkImageMemoryBarrier2& b = info->pImageMemoryBarriers[i];
        Image* image = object<Image>(b.image);
        check_stage_access(kName, b.srcStageMask, b.srcAccessMask);
        check_stage_access(kName, b.dstStageMask, b.dstAccessMask);
        check_family_stages(kName, family, b.srcStageMask | b.dstStageMask);
        if (b.newLayout == VK_IMAGE_LAYOUT_UNDEFINED || b.newLayout == VK_IMAGE_LAYOUT_PREINITIALIZED) {
            violation(kName, "VUID-VkImageMemoryBarrier2-newLayout-01198: new layout undefined or preinitialized");
        }
        // Old and new layout are both held to the image's usage, so a barrier cannot move a
        // picture out of a layout it could not have been in.
        check_layout_usage(kName, *image, b.oldLayout);
        check_layout_usage(kName, *image, b.newLayout);
        if (image->memory == nullptr) {
            violation(kName, "VUID-VkImageMemoryBarrier2-image-01932: the image has no memory bound");
        }
        const VkImageSubresourceRange& r = b.subresourceRange;
        const std::uint32_t layers = image->info.arrayLayers;
        // The marker for the remaining layers is resolved as in create_image_view: base layer 1 of
        // 4 gives 3, and a base past the end gives 0.
        const std::uint32_t count =
            r.layerCount == VK_REMAINING_ARRAY_LAYERS ? layers - std::min(r.baseArrayLayer, layers) : r.layerCount;
        // The barrier is dropped after this report. The image keeps one layout entry for each
        // layer, so an operation for a layer beyond them would have no entry to change.
        if (r.baseArrayLayer >= layers || count == 0 || r.baseArrayLayer + count > layers) {
            violation(kName, "VUID-VkImageMemoryBarrier2-subresourceRange-01488/01725: layers beyond the image");
            continue;
        }
        if (r.baseMipLevel != 0 || (r.levelCount != 1 && r.levelCount != VK_REMAINING_MIP_LEVELS)) {
            violation(kName, "VUID-VkImageMemoryBarrier2-subresourceRange-01486/01724: mip levels beyond the image");
        }
        // The picture may be named as a whole by the colour aspect, or by its first and second
        // plane. A third plane, or colour combined with a plane, is reported.
        if (r.aspectMask != VK_IMAGE_ASPECT_COLOR_BIT &&
            (r.aspectMask & ~(VK_IMAGE_ASPECT_PLANE_0_BIT | VK_IMAGE_ASPECT_PLANE_1_BIT)) != 0) {
            violation(kName, "VUID-VkImageMemoryBarrier2-image-01672: aspect not of a two-plane image");
        }
        // The result tells whether this barrier is the release half or the acquire half of a queue
        // family transfer, or neither, judged from the pool's family and the two families named.
        const HandoffHalf half = handoff_half(kName, buffer->pool->family, b.srcQueueFamilyIndex, b.dstQueueFamilyIndex);
        // One operation is recorded for each layer: base layer 2 with a count of 3 adds operations
        // for layers 2, 3 and 4. The image's layouts do not change here but when the submission
        // runs.
        for (std::uint32_t layer = r.baseArrayLayer; layer < r.baseArrayLayer + count; ++layer) {
            // The layout transition of an ownership transfer happens once, with the release.
            if (half != HandoffHalf::Acquire) buffer->operations.push_back(Transition{image, layer, b.oldLayout, b.newLayout});
            // Both halves record the two families and the two layouts, so they can be compared
            // when they run. An image handoff leaves the buffer pointer null, and the buffer
            // handoff further down leaves the image pointer null.
            if (half != HandoffHalf::None) {
                buffer->operations.push_back(Handoff{image, layer, nullptr, half == HandoffHalf::Release,
                                                     b.srcQueueFamilyIndex, b.dstQueueFamilyIndex, b.oldLayout,
                                                     b.newLayout});
            }
        }
    }
    for (std::uint32_t i = 0; i < info->bufferMemoryBarrierCount; ++i) {
        const VkBufferMemoryBarrier2& b = info->pBufferMemoryBarriers[i];
        Buffer* target = object<Buffer>(b.buffer);
        const HandoffHalf half = handoff_half(kName, buffer->pool->family, b.srcQueueFamilyIndex, b.dstQueueFamilyIndex);
        if (half != HandoffHalf::None) {
            buffer->operations.push_back(Handoff{nullptr, 0, target, half == HandoffHalf::Release, b.srcQueueFamilyIndex,
                                                 b.dstQueueFamilyIndex});
        }
        check_stage_access(kName, b.srcStageMask, b.srcAccessMask);
        check_stage_access(kName, b.dstStageMask, b.dstAccessMask);
        check_family_stages(kName, family, b.srcStageMask | b.dstStageMask);
        // A barrier that makes writes readable by the host is recorded as ToHost, which later
        // clears the flag that map_memory tests. General memory read counts as well as host read.
        // A buffer without memory has no flag to clear.
        if ((b.dstStageMask & VK_PIPELINE_STAGE_2_HOST_BIT) != 0 &&
            (b.dstAccessMask & (VK_ACCESS_2_HOST_READ_BIT | VK_ACCESS_2_MEMORY_READ_BIT)) != 0 && target->memory != nullptr) {
            buffer->operations.push_back(ToHost{target->memory});
        }
        // The offset is tested first so that the subtraction in the next branch cannot wrap. In a
        // buffer of 1024 bytes, offset 1000 allows sizes 1 to 24, or VK_WHOLE_SIZE.
        if (b.offset >= target->info.size) {
            violation(kName, "VUID-VkBufferMemoryBarrier2-offset-01187: offset beyond the buffer");
        } else if (b.size != VK_WHOLE_SIZE && (b.size == 0 || b.size > target->info.size - b.offset)) {
            violation(kName, "VUID-VkBufferMemoryBarrier2-size-01188/01189: size 0 or past the end of the buffer");
        }
    }
}

// ---- Fences and the queue ----

// Records: flags.
VKAPI_ATTR VkResult VKAPI_CALL create_fence(VkDevice handle, const VkFenceCreateInfo* info,
                                            const VkAllocationCallbacks*, VkFence* out) {
    if (auto failure = enter("vkCreateFence", {chain_of(info)}, {}, {info->flags})) return *failure;
    auto fence = std::make_unique<Fence>();
    fence->device = device_of(handle);
    // A fence may start out signalled, so that a loop which waits before its first submission does
    // not get stuck. It then has to be reset before queue_submit2 accepts it without a report.
    fence->signaled = (info->flags & VK_FENCE_CREATE_SIGNALED_BIT) != 0;
    *out = handle_of<VkFence>(adopt(device_of(handle), std::move(fence)));
    return VK_SUCCESS;
}

// The signalled flag cannot answer this, because a fence that is not signalled may be unused or in
// flight. The list of waiting submissions is searched for the fence instead.
bool fence_pending(const Fence* fence) {
    return std::any_of(pending().begin(), pending().end(), [&](const Submission& s) { return s.fence == fence; });
}

// Only submissions that use this fence matter here; other pending work on the device does not
// stand in the way, unlike for the objects that go through check_idle.
VKAPI_ATTR void VKAPI_CALL destroy_fence(VkDevice, VkFence handle, const VkAllocationCallbacks*) {
    if (handle == VK_NULL_HANDLE) return;
    enter("vkDestroyFence");
    if (fence_pending(object<Fence>(handle))) {
        violation("vkDestroyFence", "VUID-vkDestroyFence-fence-01120: a submission with the fence is pending");
    }
    release(object<Fence>(handle));
}

// Records: the fence count.
VKAPI_ATTR VkResult VKAPI_CALL reset_fences(VkDevice, std::uint32_t count, const VkFence* fences) {
    if (auto failure = enter("vkResetFences", {}, {}, {count})) return *failure;
    for (std::uint32_t i = 0; i < count; ++i) {
        Fence* fence = object<Fence>(fences[i]);
        // The flag is cleared even after a report. If the submission runs later, it signals the
        // fence again.
        if (fence_pending(fence)) {
            violation("vkResetFences", "VUID-vkResetFences-pFences-01123: a submission with the fence is pending");
        }
        fence->signaled = false;
    }
    return VK_SUCCESS;
}

// Records: submit count, then per submission its wait, command buffer and signal counts, and the
// first command buffer's device mask; last whether a fence is given. Chains: each VkSubmitInfo2,
// then each VkCommandBufferSubmitInfo.
VKAPI_ATTR VkResult VKAPI_CALL queue_submit2(VkQueue handle, std::uint32_t count, const VkSubmitInfo2* submits,
                                             VkFence fence_handle) {
    constexpr const char* kName = "vkQueueSubmit2";
    std::vector<std::vector<VkStructureType>> chains;
    std::vector<std::uint64_t> values{count};
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkSubmitInfo2& s = submits[i];
        chains.push_back(chain_of(&s));
        // The chains come out grouped by submission: the first submit info, then its command
        // buffers, then the second submit info and its buffers.
        for (std::uint32_t k = 0; k < s.commandBufferInfoCount; ++k) chains.push_back(chain_of(&s.pCommandBufferInfos[k]));
        values.insert(values.end(), {s.waitSemaphoreInfoCount, s.commandBufferInfoCount, s.signalSemaphoreInfoCount,
                                     s.commandBufferInfoCount > 0 ? s.pCommandBufferInfos[0].deviceMask : 0u});
    }
    values.push_back(fence_handle != VK_NULL_HANDLE ? 1u : 0u);
    if (auto failure = enter(kName, chains, {}, values)) return *failure;
    const auto* queue = reinterpret_cast<const DriverQueue*>(handle);
    DriverDevice* device = nullptr;
    // The submit infos of one call are merged into a single Submission, because they share one
    // fence. They wait together and run as a unit, with their command buffers in the order given.
    Submission submission;
    submission.queue = queue;
    submission.fence = object<Fence>(fence_handle);
    for (std::uint32_t i = 0; i < count; ++i) note_semaphores(kName, submits[i], submission);
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t k = 0; k < submits[i].commandBufferInfoCount; ++k) {
            CommandBuffer* buffer = command_buffer(submits[i].pCommandBufferInfos[k].commandBuffer);
            device = buffer->device;
            // The state is set to pending a few lines below, inside the same loop, so a buffer
            // listed twice in one call is reported at its second place.
            if (buffer->state != Recording::Executable) {
                violation(kName, "VUID-vkQueueSubmit2-commandBuffer-03874: a command buffer not in the executable state");
            }
            // The recorded commands were checked against the family of the pool, so they may only
            // run on a queue of that family.
            if (buffer->pool->family != queue->family) {
                violation(kName, "VUID-vkQueueSubmit2-commandBuffer-03878: a command buffer of another queue family");
            }
            buffer->state = Recording::Pending;
            submission.buffers.push_back(buffer);
        }
    }
    // The device is learned from the command buffers. A call that carries none leaves it null, and
    // this check is passed over.
    if (device != nullptr && !device->synchronization2) {
        violation(kName, "VUID-vkQueueSubmit2-synchronization2-03866: synchronization2 is not enabled");
    }
    if (submission.fence != nullptr) {
        if (submission.fence->signaled) violation(kName, "VUID-vkQueueSubmit2-fence-04894: the fence is signaled");
        // This must stand before the submission is added to the list below, or the search would
        // find the submission being made and report it.
        if (fence_pending(submission.fence)) {
            violation(kName, "VUID-vkQueueSubmit2-fence-04895: the fence belongs to a pending submission");
        }
    }
    // A submission without command buffers, used just to signal a fence, takes its device from
    // that fence. finish_pending_submissions later picks submissions by this pointer.
    submission.device = device != nullptr ? device : (submission.fence != nullptr ? submission.fence->device : nullptr);
    pending().push_back(std::move(submission));
    return VK_SUCCESS;
}

// Runs a submission's recorded work in order, then its command buffers leave the pending state.
void run(Submission& submission) {
    for (CommandBuffer* buffer : submission.buffers) {
        for (const Operation& operation : buffer->operations) {
            // Ownership is dealt with before the operation takes effect, so a breach is judged by
            // the state that the earlier operations left behind. The pool's family tells which
            // queue family does the work.
            run_ownership(operation, buffer->pool->family);
            if (const auto* t = std::get_if<Transition>(&operation)) run_transition(*t);
            // The reset is applied before the new rate control mode. An operation that does both
            // first sets the mode to 0 and clears the slots, then stores its own mode; the other
            // order would lose that mode.
            if (const auto* r = std::get_if<ControlReset>(&operation)) {
                if (r->reset) {
                    r->session->reset = true;
                    r->session->rate_control_mode = 0;
                    std::fill(r->session->active_slots.begin(), r->session->active_slots.end(), false);
                }
                if (r->rate_control_mode != 0) r->session->rate_control_mode = r->rate_control_mode;
            }
            if (const auto* d = std::get_if<Decode>(&operation)) run_decode(*d);
            if (const auto* c = std::get_if<Copy>(&operation)) {
                // A copy leaves its target memory marked as not yet available to the host.
                // Operations run in recorded order, so a ToHost barrier helps only if it comes
                // after the copy; one recorded before it is undone here.
                run_copy(*c);
                c->buffer->memory->device_writes_unavailable = true;
            }
            if (const auto* h = std::get_if<ToHost>(&operation)) h->memory->device_writes_unavailable = false;
            run_encode_operation(operation);
        }
        // A buffer meant for one submission becomes invalid and has to be begun again before
        // reuse, while another one may be submitted again as it is. Either way it is no longer
        // pending, so it can be reset or freed.
        buffer->state = (buffer->usage & VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT) != 0 ? Recording::Invalid
                                                                                          : Recording::Executable;
    }
    signal_semaphores(submission);
    // The fence is signalled last, after the work and the semaphores, so a signalled fence means
    // that the submission's effects are in place.
    if (submission.fence != nullptr) submission.fence->signaled = true;
}

// Runs the pending submissions of the fence and, first, every submission they must follow.
void run_before_fence(const Fence* fence) {
    run_pending([&](const Submission& s) { return s.fence == fence; });
}

// Records: the fence count, wait-all and the timeout. The queue finishes the submissions of the
// fences waited for.
VKAPI_ATTR VkResult VKAPI_CALL wait_for_fences(VkDevice, std::uint32_t count, const VkFence* fences, VkBool32 wait_all,
                                               std::uint64_t timeout) {
    constexpr const char* kName = "vkWaitForFences";
    if (auto failure = enter(kName, {}, {}, {count, wait_all, timeout})) return *failure;
    // The fences are handled one after another, in the order given. The wait-all flag is recorded
    // but does not alter the loop: work for later fences is run as well, even when waiting for one
    // would do.
    for (std::uint32_t i = 0; i < count; ++i) {
        Fence* fence = object<Fence>(fences[i]);
        run_before_fence(fence);
        // The fence's work has just been run, so one that is still not signalled has no submission
        // behind it. A real wait without limit would hang here; the report and the timeout let the
        // test end.
        if (!fence->signaled && timeout == UINT64_MAX) {
            violation(kName, "waits without limit on a fence that nothing will signal");
            return VK_TIMEOUT;
        }
    }
    return VK_SUCCESS;
}

// Asking for the status does not run pending work. A fence in flight stays not ready however often
// it is asked about, until a wait or another call runs its submission.
VKAPI_ATTR VkResult VKAPI_CALL get_fence_status(VkDevice, VkFence fence) {
    return object<Fence>(fence)->signaled ? VK_SUCCESS : VK_NOT_READY;
}

}  // namespace

namespace objects {

// Commands that are recorded start here, to check the buffer's state and whether the coding scope
// suits them. With Inside, the result may be null and the caller must stop then; with the other
// scopes a breach is reported and the buffer is still returned.
CommandBuffer* open_command(const char* command, VkCommandBuffer handle, CodingScope scope) {
    const std::string name(command);
    CommandBuffer* buffer = command_buffer(handle);
    if (buffer->state != Recording::Recording) violation(command, "VUID-" + name + "-commandBuffer-recording: not recording");
    if (scope == CodingScope::Outside && buffer->coding != nullptr) {
        violation(command, "VUID-" + name + "-videocoding: inside a video coding scope");
    }
    // A null result is given here because commands of this kind work on the open scope's session,
    // and there is none to work on.
    if (scope == CodingScope::Inside && buffer->coding == nullptr) {
        violation(command, "VUID-" + name + "-videocoding: outside a video coding scope");
        return nullptr;
    }
    return buffer;
}

// Every submission that `wanted` picks, and first every submission it must follow (earlier on the
// same queue, or signalling a semaphore it waits for), in submission order.
void run_pending(const std::function<bool(const Submission&)>& wanted) {
    auto& queue = pending();
    // The marks are worked out completely before a submission runs. They are kept by position, so
    // the list must not change until the loop below is done with it.
    std::vector<bool> needed(queue.size(), false);
    // The lambda takes itself as a parameter because it calls itself for earlier submissions. It
    // looks only at positions below i, so the recursion ends, and the marks keep shared
    // predecessors from being visited twice.
    const auto mark = [&](auto& self, std::size_t i) -> void {
        if (needed[i]) return;
        needed[i] = true;
        for (std::size_t j = 0; j < i; ++j) {
            if (runs_after(queue[i], queue[j])) self(self, j);
        }
    };
    // With submissions A, B and C on one queue and B wanted, B is marked and then A, because B
    // must follow it. A and B run in that order, and C stays pending.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (wanted(queue[i])) mark(mark, i);
    }
    std::vector<Submission> later;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (needed[i]) {
            // Going through the list from the front keeps submission order, so a semaphore is
            // signalled before the submission that waits for it runs.
            run(queue[i]);
        } else {
            later.push_back(std::move(queue[i]));
        }
    }
    // The submissions that were not needed are put back in their old order; those that ran are
    // dropped from the list with the old contents.
    queue = std::move(later);
}

}  // namespace objects

// The table pairs command names with the functions above, and some functions appear under both a
// core and a KHR name. A new command has to be added here as well, as the functions have internal
// linkage and other files cannot name them.
const std::vector<DriverCommand>& resource_commands() {
    // The list is built on the first call and then shared, so the reference that is returned stays
    // valid for the rest of the program.
    static const std::vector<DriverCommand> commands = {
        {"vkAllocateMemory", fn(allocate_memory)},
        {"vkFreeMemory", fn(free_memory)},
        {"vkMapMemory", fn(map_memory)},
        {"vkUnmapMemory", fn(unmap_memory)},
        {"vkInvalidateMappedMemoryRanges", fn(invalidate_mapped_memory_ranges)},
        {"vkCreateImage", fn(create_image)},
        {"vkDestroyImage", fn(destroy_image)},
        {"vkGetImageMemoryRequirements", fn(get_image_memory_requirements)},
        {"vkGetImageMemoryRequirements2", fn(get_image_memory_requirements2)},
        {"vkGetImageMemoryRequirements2KHR", fn(get_image_memory_requirements2)},
        {"vkBindImageMemory", fn(bind_image_memory)},
        {"vkGetImageSubresourceLayout", fn(get_image_subresource_layout)},
        {"vkGetImageSparseMemoryRequirements", fn(get_image_sparse_memory_requirements)},
        {"vkCreateImageView", fn(create_image_view)},
        {"vkDestroyImageView", fn(destroy_image_view)},
        {"vkCreateBuffer", fn(create_buffer)},
        {"vkDestroyBuffer", fn(destroy_buffer)},
        {"vkGetBufferMemoryRequirements", fn(get_buffer_memory_requirements)},
        {"vkGetBufferMemoryRequirements2", fn(get_buffer_memory_requirements2)},
        {"vkGetBufferMemoryRequirements2KHR", fn(get_buffer_memory_requirements2)},
        {"vkBindBufferMemory", fn(bind_buffer_memory)},
        {"vkCreateVideoSessionKHR", fn(create_video_session)},
        {"vkDestroyVideoSessionKHR", fn(destroy_video_session)},
        {"vkGetVideoSessionMemoryRequirementsKHR", fn(get_video_session_memory_requirements)},
        {"vkBindVideoSessionMemoryKHR", fn(bind_video_session_memory)},
        {"vkCreateVideoSessionParametersKHR", fn(create_video_session_parameters)},
        {"vkDestroyVideoSessionParametersKHR", fn(destroy_video_session_parameters)},
        {"vkCreateCommandPool", fn(create_command_pool)},
        {"vkDestroyCommandPool", fn(destroy_command_pool)},
        {"vkAllocateCommandBuffers", fn(allocate_command_buffers)},
        {"vkFreeCommandBuffers", fn(free_command_buffers)},
        {"vkResetCommandBuffer", fn(reset_command_buffer)},
        {"vkBeginCommandBuffer", fn(begin_command_buffer)},
        {"vkEndCommandBuffer", fn(end_command_buffer)},
        {"vkCmdPipelineBarrier2", fn(cmd_pipeline_barrier2)},
        {"vkCmdPipelineBarrier2KHR", fn(cmd_pipeline_barrier2)},
        {"vkCreateFence", fn(create_fence)},
        {"vkDestroyFence", fn(destroy_fence)},
        {"vkResetFences", fn(reset_fences)},
        {"vkGetFenceStatus", fn(get_fence_status)},
        {"vkWaitForFences", fn(wait_for_fences)},
        {"vkQueueSubmit2", fn(queue_submit2)},
        {"vkQueueSubmit2KHR", fn(queue_submit2)},
    };
    return commands;
}


// The count covers the shared list, so submissions of other devices are included.
std::uint32_t pending_submission_count() { return static_cast<std::uint32_t>(pending().size()); }

// The submissions are dropped without being run: their fences stay as they were, and their command
// buffers remain in the pending state. This suits clearing up between tests, not finishing work.
void forget_pending_submissions() { pending().clear(); }

// Runs what is still waiting for one device, in submission order, and leaves the work of other
// devices in the list. Fences are signalled and command buffers leave the pending state just as
// after a wait.
void finish_pending_submissions(const DriverDevice* device) {
    auto& queue = pending();
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->device == device) {
            run(*it);
            // Erasing moves the later entries down and returns the position of the next one, so
            // the loop must not step forward itself in this branch.
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tavrinel::fakes::vulkan

// The scripted driver's video coding scopes, coding control, decode and image-to-buffer copy.
// Written from the Vulkan specification (VK_KHR_video_queue, VK_KHR_video_decode_queue and its
// codec extensions, vkCmdCopyImageToBuffer); every check names the valid-usage rule it stands
// for. A decode writes a pattern of its slot and the picture's order into the image when the
// queue runs it, so a copy back into memory can be checked byte for byte.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/vulkan/fake_vulkan_objects.hpp"

namespace tavrinel::fakes::vulkan {
namespace objects {

// Layers lie back to back in the image's memory, each a full luma plane followed by a chroma plane
// of half that size, hence width * height * 3 / 2. A 64x32 image takes 3072 bytes per layer, so
// layer 2 starts at byte 6144. Nothing here checks the layer or the bound memory; callers must
// pass a layer the memory covers.
std::uint8_t* layer_bytes(const Image& image, std::uint32_t layer) {
    const std::size_t picture = std::size_t{image.info.extent.width} * image.info.extent.height * 3 / 2;
    return image.memory->bytes.data() + picture * layer;
}

// Layouts are tracked per layer and compared when the queue runs the work, since a transition
// earlier in the queue may have changed them after recording. That is why the report names
// vkQueueSubmit2 and not the recorded command.
void check_layout(const Picture& p, VkImageLayout wanted, const char* rule) {
    if (p.image->layouts[p.layer] != wanted) violation("vkQueueSubmit2", rule);
}

void run_transition(const Transition& t) {
    VkImageLayout& current = t.image->layouts[t.layer];
    // An old layout of UNDEFINED matches whatever the layer is in, because such a barrier gives up
    // the old contents. Any other value must equal the tracked layout.
    if (t.old_layout != VK_IMAGE_LAYOUT_UNDEFINED && t.old_layout != current) {
        violation("vkQueueSubmit2", "VUID-VkImageMemoryBarrier2-oldLayout-01197: layer " + std::to_string(t.layer) +
                                        " is not in the barrier's old layout");
    }
    // The new layout is taken over even after a mismatch, so that one wrong barrier does not make
    // later, correct ones look wrong as well.
    current = t.new_layout;
}

// The picture a decode writes: every sample a function of the slot, the picture's order, the
// plane and the position (fake_decoded_sample), so a copy back can be checked byte for byte.
void run_decode(const Decode& d) {
    // The session's reset state is read when the decode runs, not when it is recorded: a reset
    // recorded earlier in the same command buffer is itself a queued operation and has not
    // happened yet at recording.
    if (!d.session->reset) {
        violation("vkQueueSubmit2", "VUID-vkCmdDecodeVideoKHR-None-07011: the video session was never reset");
    }
    check_layout(d.output, VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR,
                 "VUID-vkCmdDecodeVideoKHR-pDecodeInfo-07253/07254: the setup picture, which is also the output, "
                 "must be in the DPB layout when the decode runs");
    // References are checked before the setup slot is marked active at the end, so a decode cannot
    // satisfy its own reference; the slot must have been filled by an earlier operation.
    for (const auto& [slot, picture] : d.references) {
        check_layout(picture, VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR,
                     "VUID-vkCmdDecodeVideoKHR-pDecodeInfo-07266: a reference must be in the DPB layout");
        // The negative test comes first, so the casts that follow see a real index and
        // active_slots is not read out of range.
        if (slot < 0 || static_cast<std::uint32_t>(slot) >= d.session->active_slots.size() ||
            !d.session->active_slots[static_cast<std::size_t>(slot)]) {
            violation("vkQueueSubmit2", "VUID-vkCmdDecodeVideoKHR-slotIndex-07256: a reference slot holds no picture");
        }
    }
    const Image& image = *d.output.image;
    const std::uint32_t width = image.info.extent.width;
    const std::uint32_t height = image.info.extent.height;
    std::uint8_t* luma = layer_bytes(image, d.output.layer);
    // Chroma starts right after the luma plane, as layer_bytes assumes: 2048 bytes in for a 64x32
    // picture. The copy finds the plane with the same sum, so the two must change together.
    std::uint8_t* chroma = luma + std::size_t{width} * height;
    // A decode recorded without a setup slot carries -1, which turns into 4294967295 here. That
    // value only feeds the sample formula; the guard at the end of the function keeps it away from
    // active_slots.
    const auto slot = static_cast<std::uint32_t>(d.setup_slot);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) luma[std::size_t{y} * width + x] = fake_decoded_sample(slot, d.order, 0, x, y);
    }
    // The chroma plane has half the rows, but a row is still width bytes long, because width / 2
    // pairs of Cb and Cr are interleaved. x therefore counts bytes, not chroma samples: even x is
    // Cb, odd x is Cr.
    for (std::uint32_t y = 0; y < height / 2; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) chroma[std::size_t{y} * width + x] = fake_decoded_sample(slot, d.order, 1, x, y);
    }
    // Marking the slot active is what lets later decodes name it as a reference. It is done at run
    // time so that slot state follows queue order, not recording order.
    if (d.setup_slot >= 0 && static_cast<std::size_t>(d.setup_slot) < d.session->active_slots.size()) {
        d.session->active_slots[static_cast<std::size_t>(d.setup_slot)] = true;
    }
}

void run_copy(const Copy& c) {
    // The layout named at recording is compared with the one the layer has now. A missing or
    // misplaced barrier shows up here and not while recording.
    if (c.image->layouts[c.region.imageSubresource.baseArrayLayer] != c.layout) {
        violation("vkQueueSubmit2", "VUID-vkCmdCopyImageToBuffer-srcImageLayout-00189: the layer is not in srcImageLayout");
    }
    // No bounds are checked from here on. The copy relies on check_plane_region having accepted
    // the region at recording; a region that skipped that check could read or write outside the
    // memory.
    const std::uint32_t width = c.image->info.extent.width;
    const std::uint32_t height = c.image->info.extent.height;
    const bool chroma = c.region.imageSubresource.aspectMask == VK_IMAGE_ASPECT_PLANE_1_BIT;
    const std::uint8_t* plane = layer_bytes(*c.image, c.region.imageSubresource.baseArrayLayer) +
                                (chroma ? std::size_t{width} * height : 0);
    // A chroma sample is two bytes (Cb, Cr) wide; a row of the plane holds width bytes.
    const std::uint32_t texel = chroma ? 2 : 1;
    // A row length of 0 means tightly packed rows. It counts texels, not bytes: a chroma region 32
    // texels wide with row length 0 advances 64 bytes per row in the buffer.
    const std::uint32_t row_texels = c.region.bufferRowLength != 0 ? c.region.bufferRowLength : c.region.imageExtent.width;
    std::uint8_t* out = c.buffer->memory->bytes.data() + c.region.bufferOffset;
    for (std::uint32_t y = 0; y < c.region.imageExtent.height; ++y) {
        // Rows are width bytes apart in both planes, while x is in texels and must be scaled. In a
        // 64-wide image a chroma region at x 4, y 2 starts 2 * 64 + 4 * 2 = 136 bytes into the
        // plane.
        const std::uint8_t* from = plane + std::size_t{c.region.imageOffset.y + y} * width +
                                   std::size_t{static_cast<std::uint32_t>(c.region.imageOffset.x)} * texel;
        std::memcpy(out + std::size_t{y} * row_texels * texel, from, std::size_t{c.region.imageExtent.width} * texel);
    }
}

// A picture resource as the session may use it: a layer of an image made for the session's
// codec, within the session's coded extent (vkCmdBeginVideoCodingKHR-pPictureResource-07242,
// VkVideoPictureResourceInfoKHR-codedExtent-07509, -baseArrayLayer-07175).
Picture picture_of(const char* command, const VideoSession& session, const VkVideoPictureResourceInfoKHR* resource) {
    // A missing resource yields a Picture with a null image. Callers that need the image must test
    // for that before using it.
    if (resource == nullptr) {
        violation(command, "a reference slot without a picture resource");
        return {};
    }
    const ImageView* view = object<ImageView>(resource->imageViewBinding);
    // The image's codec operation must equal the session's exactly; an image made for another
    // codec is reported even if its size and layer would fit.
    if (view->image->video_operation != session.operation) {
        violation(command, "the picture's image was not made for the session's video profile");
    }
    if (resource->baseArrayLayer >= view->layer_count) {
        violation(command, "VUID-VkVideoPictureResourceInfoKHR-baseArrayLayer-07175: layer beyond the view");
    }
    // A zero extent and a nonzero coded offset are reported under the same rule as an extent that
    // is too large, so pictures must start at the origin of their layer.
    const VkExtent2D& e = resource->codedExtent;
    if (e.width == 0 || e.height == 0 || e.width > session.max_coded_extent.width ||
        e.height > session.max_coded_extent.height || resource->codedOffset.x != 0 || resource->codedOffset.y != 0) {
        violation(command, "VUID-VkVideoPictureResourceInfoKHR-codedExtent-07509: coded extent beyond the session's");
    }
    // The resource's layer counts from the view's base, while the result counts from the image's,
    // so one layer reached through different views gives the same Picture. After an out-of-range
    // layer has been reported, the clamp keeps the index inside the view: base 4 with 2 layers and
    // a requested layer 5 gives 4 + 1 = 5.
    return {view->image, view->base_layer + std::min(resource->baseArrayLayer, view->layer_count - 1)};
}


// The rules one region of a copy between a buffer and a two-plane 4:2:0 picture follows, for
// either direction: one plane per region, within the plane, one existing layer at mip 0, and the
// buffer's bytes within the buffer (`overrun_rule`). Answers whether the region may be run.
bool check_plane_region(const char* command, const char* image_parameter, const Image& image, VkDeviceSize buffer_size,
                        const VkBufferImageCopy& r, const char* overrun_rule) {
    // The rule identifiers are put together from the command and the parameter name, so that one
    // function can serve copies in both directions, for example
    // VUID-vkCmdCopyImageToBuffer-srcImage-07981.
    const std::string vuid = std::string("VUID-") + command + "-";
    const bool chroma = r.imageSubresource.aspectMask == VK_IMAGE_ASPECT_PLANE_1_BIT;
    if (r.imageSubresource.aspectMask != VK_IMAGE_ASPECT_PLANE_0_BIT && !chroma) {
        violation(command, vuid + image_parameter + "-07981: one plane of a two-plane image per region");
        return false;
    }
    // Plane sizes are in texels. For a 64x32 image the luma plane is 64x32 and the chroma plane
    // 32x16, and offsets and extents of a chroma region are measured in that smaller grid.
    const std::uint32_t plane_width = image.info.extent.width / (chroma ? 2 : 1);
    const std::uint32_t plane_height = image.info.extent.height / (chroma ? 2 : 1);
    // Negative offsets are ruled out before the casts to unsigned, which would otherwise turn them
    // into huge values and could wrap in the sums.
    if (r.imageOffset.x < 0 || r.imageOffset.y < 0 ||
        static_cast<std::uint32_t>(r.imageOffset.x) + r.imageExtent.width > plane_width ||
        static_cast<std::uint32_t>(r.imageOffset.y) + r.imageExtent.height > plane_height) {
        violation(command, vuid + "imageOffset-00197/00198: the region lies beyond the plane");
        return false;
    }
    if (r.imageSubresource.mipLevel != 0 || r.imageSubresource.layerCount != 1 ||
        r.imageSubresource.baseArrayLayer >= image.info.arrayLayers) {
        violation(command, vuid + "imageSubresource-07967/07968: one existing layer at mip 0");
        return false;
    }
    // A row's stride uses the row length, but the last row needs only the bytes it really fills. A
    // 16x4 luma region with row length 20 takes 20 * 3 + 16 = 76 bytes, not 80, so a buffer that
    // ends right after the last texel is accepted.
    const std::uint32_t texel = chroma ? 2 : 1;
    const VkDeviceSize row = VkDeviceSize{r.bufferRowLength != 0 ? r.bufferRowLength : r.imageExtent.width} * texel;
    const VkDeviceSize size =
        row * (r.imageExtent.height == 0 ? 0 : r.imageExtent.height - 1) + VkDeviceSize{r.imageExtent.width} * texel;
    // The offset is compared first, so the subtraction cannot wrap, and no sum of offset and size
    // is formed that could overflow. With a 176-byte buffer the 76-byte region fits at offset 100
    // but not at 101.
    if (r.bufferOffset > buffer_size || size > buffer_size - r.bufferOffset) {
        violation(command, overrun_rule);
        return false;
    }
    return true;
}

}  // namespace objects

namespace {

using namespace objects;


// Records: flags and the slot count, then per slot its index, layer and coded width and height.
// Chains: the begin info, then each slot.
VKAPI_ATTR void VKAPI_CALL cmd_begin_video_coding(VkCommandBuffer handle, const VkVideoBeginCodingInfoKHR* info) {
    constexpr const char* kName = "vkCmdBeginVideoCodingKHR";
    std::vector<std::vector<VkStructureType>> chains{chain_of(info)};
    std::vector<std::uint64_t> values{info->flags, info->referenceSlotCount};
    for (std::uint32_t i = 0; i < info->referenceSlotCount; ++i) {
        const VkVideoReferenceSlotInfoKHR& slot = info->pReferenceSlots[i];
        chains.push_back(chain_of(&slot));
        const VkVideoPictureResourceInfoKHR* r = slot.pPictureResource;
        // Slot indices are signed and are widened through int64, so -1 is recorded with all 64
        // bits set and not as 4294967295. A missing picture resource is recorded as zeros; it is
        // reported later, by picture_of.
        values.insert(values.end(), {static_cast<std::uint64_t>(static_cast<std::int64_t>(slot.slotIndex)),
                                     r ? r->baseArrayLayer : 0u, r ? r->codedExtent.width : 0u,
                                     r ? r->codedExtent.height : 0u});
    }
    // The call is handed over before any rule is checked, so a call that breaks one is recorded
    // too. The other commands here keep the same order.
    enter(kName, chains, {}, values);
    // Coding scopes do not nest, so beginning one is asked for outside any other, whereas control,
    // decode and end ask to be inside.
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Outside);
    VideoSession* session = object<VideoSession>(info->videoSession);
    const auto& families = script_of(buffer->device).queue_families;
    // The family number is tested against the script's list before it is used as an index. Its
    // operations are a bit mask, so one family may offer several codecs.
    if (buffer->pool->family >= families.size() ||
        (families[buffer->pool->family].video_operations & session->operation) == 0) {
        violation(kName, "VUID-vkCmdBeginVideoCodingKHR-commandBuffer-07231: the family does not offer the codec operation");
    }
    // One entry still false is enough to fail: the session's memory must be completely bound
    // before its first scope is recorded.
    if (std::find(session->bound.begin(), session->bound.end(), false) != session->bound.end()) {
        violation(kName, "VUID-vkCmdBeginVideoCodingKHR-videoSession-07237: session memory not all bound");
    }
    if (info->videoSessionParameters != VK_NULL_HANDLE &&
        object<SessionParameters>(info->videoSessionParameters)->session != session) {
        violation(kName, "VUID-vkCmdBeginVideoCodingKHR-videoSessionParameters-07238: parameters of another session");
    }
    // This is the recording state of the scope. The decode, control and end commands find their
    // session through it, and the end command clears it again. The session's own slot state is not
    // touched here.
    buffer->coding = session;
    buffer->coding_parameters = info->videoSessionParameters != VK_NULL_HANDLE
                                    ? object<SessionParameters>(info->videoSessionParameters)
                                    : nullptr;
    buffer->bound_slots.clear();
    // For encode sessions the rate control given at the start of the scope is queued as a check,
    // placed ahead of whatever the scope records, so it is seen in queue order along with the
    // control commands.
    if (is_encode_operation(session->operation)) {
        buffer->operations.push_back(ScopeCheck{session, rate_control_in_chain(kName, *session, info->pNext)});
    }
    const Image* first = nullptr;
    for (std::uint32_t i = 0; i < info->referenceSlotCount; ++i) {
        const VkVideoReferenceSlotInfoKHR& slot = info->pReferenceSlots[i];
        // -1 is legal and means that the picture is bound but not yet tied to a slot; a decode may
        // then set it up. With 4 slots the accepted indices run from -1 to 3.
        if (slot.slotIndex >= static_cast<std::int32_t>(session->max_dpb_slots) || slot.slotIndex < -1) {
            violation(kName, "VUID-VkVideoBeginCodingInfoKHR-slotIndex-04856: slot index beyond maxDpbSlots");
        }
        const Picture picture = picture_of(kName, *session, slot.pPictureResource);
        // Without an image there is nothing to compare, and keeping the empty picture would let
        // later slots be matched against it.
        if (picture.image == nullptr) continue;
        const FakeCodecSupport* codec = codec_support(script_of(buffer->device), session->operation);
        // Without this capability the references have to be layers of a single image. Codec
        // support is looked up from the device's script, and a codec that is not found there
        // counts as lacking it.
        const bool separate = codec != nullptr &&
                              (codec->capability_flags & VK_VIDEO_CAPABILITY_SEPARATE_REFERENCE_IMAGES_BIT_KHR) != 0;
        if (first != nullptr && picture.image != first && !separate) {
            violation(kName, "VUID-VkVideoBeginCodingInfoKHR-flags-07244: references in separate images");
        }
        // This moves on to the latest picture, so each picture is compared with the one before it.
        // If no neighbours differ, they are all in one image.
        first = picture.image;
        // The slot is compared with those accepted so far and added afterwards, so it cannot clash
        // with itself. Several slots may carry -1, but the same picture may not appear twice,
        // whatever its index.
        for (const auto& [index, bound] : buffer->bound_slots) {
            if (slot.slotIndex >= 0 && index == slot.slotIndex) {
                violation(kName, "VUID-VkVideoBeginCodingInfoKHR-slotIndex-04857: a slot index named twice");
            }
            if (bound == picture) violation(kName, "VUID-VkVideoBeginCodingInfoKHR-pPictureResource-07240: a picture named twice");
        }
        buffer->bound_slots.push_back({slot.slotIndex, picture});
    }
    // Entries with index -1 count towards this limit as well.
    if (info->referenceSlotCount > session->max_dpb_slots) {
        violation(kName, "VUID-VkVideoBeginCodingInfoKHR-referenceSlotCount: more slots than the session's DPB");
    }
}

// Records: the flags.
VKAPI_ATTR void VKAPI_CALL cmd_control_video_coding(VkCommandBuffer handle, const VkVideoCodingControlInfoKHR* info) {
    constexpr const char* kName = "vkCmdControlVideoCodingKHR";
    enter(kName, {chain_of(info)}, {}, {info->flags});
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Inside);
    if (buffer == nullptr) return;
    // The flag is only noted here. The reset belongs to the moment the queue reaches it, which is
    // why it is queued below instead of being applied to the session.
    const bool reset = (info->flags & VK_VIDEO_CODING_CONTROL_RESET_BIT_KHR) != 0;
    std::uint32_t mode = 0;
    if ((info->flags & VK_VIDEO_CODING_CONTROL_ENCODE_RATE_CONTROL_BIT_KHR) != 0) {
        if (!is_encode_operation(buffer->coding->operation)) {
            violation(kName, "the rate-control flag on a session that does not encode");
        }
        // A mode of 0 is taken to mean that the chain holds no rate-control structure. It is
        // reported, and it then adds nothing to the queued operation.
        mode = rate_control_in_chain(kName, *buffer->coding, info->pNext);
        if (mode == 0) violation(kName, "the rate-control flag without a VkVideoEncodeRateControlInfoKHR in the chain");
    }
    // A control command with neither a reset nor a mode leaves no operation behind. Otherwise one
    // operation carries both, since a single call may set both flags.
    if (reset || mode != 0) buffer->operations.push_back(ControlReset{buffer->coding, reset, mode});
}

// Records: the flags.
VKAPI_ATTR void VKAPI_CALL cmd_end_video_coding(VkCommandBuffer handle, const VkVideoEndCodingInfoKHR* info) {
    constexpr const char* kName = "vkCmdEndVideoCodingKHR";
    enter(kName, {chain_of(info)}, {}, {info->flags});
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Inside);
    if (buffer == nullptr) return;
    // A query begun inside the scope must also end inside it, so this is tested before the scope's
    // state is dropped.
    if (buffer->active_query != nullptr) {
        violation(kName, "VUID-vkCmdEndVideoCodingKHR-None-07251: a query begun in the scope is still active");
    }
    // With the session pointer gone, a later decode in this command buffer has no scope to use.
    // The bound slots are dropped too, because bindings last for one scope, while active slots are
    // kept on the session and outlive it.
    buffer->coding = nullptr;
    buffer->coding_parameters = nullptr;
    buffer->bound_slots.clear();
}

// The picture's order as its setup slot tells it: PicOrderCnt, PicOrderCntVal or OrderHint.
std::int64_t picture_order(const char* command, std::uint32_t operation, const VkVideoReferenceSlotInfoKHR& setup) {
    // The codec decides which structure in the setup slot's chain holds the order. A structure
    // that is not found leaves the switch and reaches the shared report, with 0 as the order. The
    // Std reference info is read without a test, so a structure that is present must point to one.
    switch (operation) {
        case VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR:
            if (const auto* dpb = find_in_chain<VkVideoDecodeH264DpbSlotInfoKHR>(
                    setup.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_DPB_SLOT_INFO_KHR)) {
                // H.264 keeps two counts, one per field; the first, the top field's, stands for
                // the whole picture.
                return dpb->pStdReferenceInfo->PicOrderCnt[0];
            }
            break;
        case VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR:
            if (const auto* dpb = find_in_chain<VkVideoDecodeH265DpbSlotInfoKHR>(
                    setup.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_DPB_SLOT_INFO_KHR)) {
                return dpb->pStdReferenceInfo->PicOrderCntVal;
            }
            break;
        // Operations other than the two above are treated as AV1, so a further decode codec would
        // need its own case.
        default:
            if (const auto* dpb = find_in_chain<VkVideoDecodeAV1DpbSlotInfoKHR>(
                    setup.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_DPB_SLOT_INFO_KHR)) {
                return dpb->pStdReferenceInfo->OrderHint;
            }
            break;
    }
    violation(command, "VUID-vkCmdDecodeVideoKHR-pNext-07157: the setup slot lacks the codec's DPB slot info");
    return 0;
}

// The slices (H.264) or slice segments (H.265) of a picture: at least one, each starting within
// the bitstream range.
void check_slice_offsets(const char* command, const char* rule, std::uint32_t count, const std::uint32_t* offsets,
                         VkDeviceSize range) {
    // A count without an array is handled like no slices at all. Returning here also keeps the
    // loop from reading through a null pointer.
    if (count == 0 || offsets == nullptr) {
        violation(command, std::string(rule) + ": a picture without slices");
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // An offset equal to the range already fails, as no byte of the slice would lie inside:
        // with a range of 256, 255 passes and 256 does not. Every bad slice is reported, not just
        // the first.
        if (offsets[i] >= range) violation(command, std::string(rule) + ": a slice starts beyond the bitstream range");
    }
}

void check_codec_picture(const char* command, std::uint32_t operation, const VkVideoDecodeInfoKHR& info) {
    // The first two branches return on each path, so what follows them deals with AV1. A missing
    // picture info ends the check early, since the offsets are read from it.
    if (operation == VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR) {
        const auto* h264 =
            find_in_chain<VkVideoDecodeH264PictureInfoKHR>(info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PICTURE_INFO_KHR);
        if (h264 == nullptr) {
            violation(command, "VUID-vkCmdDecodeVideoKHR-pNext-07152: no H.264 picture info");
            return;
        }
        check_slice_offsets(command, "VUID-vkCmdDecodeVideoKHR-pSliceOffsets-07153", h264->sliceCount,
                            h264->pSliceOffsets, info.srcBufferRange);
        return;
    }
    if (operation == VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR) {
        const auto* h265 =
            find_in_chain<VkVideoDecodeH265PictureInfoKHR>(info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_PICTURE_INFO_KHR);
        if (h265 == nullptr) {
            violation(command, "VUID-vkCmdDecodeVideoKHR-pNext-07158: no H.265 picture info");
            return;
        }
        check_slice_offsets(command, "VUID-vkCmdDecodeVideoKHR-pSliceSegmentOffsets-07159", h265->sliceSegmentCount,
                            h265->pSliceSegmentOffsets, info.srcBufferRange);
        return;
    }
    const auto* av1 = find_in_chain<VkVideoDecodeAV1PictureInfoKHR>(info.pNext, VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PICTURE_INFO_KHR);
    if (av1 == nullptr || av1->pStdPictureInfo == nullptr) {
        violation(command, "an AV1 decode needs VkVideoDecodeAV1PictureInfoKHR with its Std picture info");
        return;
    }
    if (av1->frameHeaderOffset >= info.srcBufferRange) violation(command, "AV1 frameHeaderOffset beyond the bitstream range");
    if (av1->tileCount == 0) violation(command, "AV1 tileCount must be greater than 0");
    for (std::uint32_t i = 0; i < av1->tileCount; ++i) {
        // The offset is tested first, so the subtraction cannot wrap. With a range of 1000 and a
        // tile at 900, a size of 100 passes and 101 fails.
        if (av1->pTileOffsets[i] >= info.srcBufferRange || av1->pTileSizes[i] > info.srcBufferRange - av1->pTileOffsets[i]) {
            violation(command, "an AV1 tile lies beyond the bitstream range");
        }
    }
    // AV1 refers to frames by name, and each name maps to a slot index. -1 marks a name not in
    // use; any other index must be among the decode's reference slots, and several names may share
    // one.
    for (std::int32_t index : av1->referenceNameSlotIndices) {
        const bool named = std::any_of(info.pReferenceSlots, info.pReferenceSlots + info.referenceSlotCount,
                                       [&](const VkVideoReferenceSlotInfoKHR& r) { return r.slotIndex == index; });
        if (index != -1 && !named) violation(command, "an AV1 reference name points at a slot the decode does not name");
    }
}

// The bytes of the source range as the buffer's memory holds them when the decode is recorded
// (what a decode reads unless the host writes the buffer again before the submission); empty when
// the range lies beyond the memory.
std::string source_bytes(const VkVideoDecodeInfoKHR& info) {
    const Buffer* source = object<Buffer>(info.srcBuffer);
    // The comparison is with the bytes the memory really holds, and the offset is tested before it
    // is subtracted. An unbound buffer gives an empty string as well, so an empty result alone
    // does not tell which case occurred.
    if (source->memory == nullptr || info.srcBufferOffset > source->memory->bytes.size() ||
        info.srcBufferRange > source->memory->bytes.size() - info.srcBufferOffset) {
        return {};
    }
    const auto* begin = source->memory->bytes.data() + info.srcBufferOffset;
    return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(info.srcBufferRange));
}

// Records: source offset and range, the output's layer and coded width and height, the setup
// slot's index, the reference count and each reference's index, and the picture's order.
// Strings: the bytes of the source range (source_bytes). Chains: the decode info, the setup slot,
// then each reference slot.
VKAPI_ATTR void VKAPI_CALL cmd_decode_video(VkCommandBuffer handle, const VkVideoDecodeInfoKHR* info) {
    constexpr const char* kName = "vkCmdDecodeVideoKHR";
    // The session is read before open_command has checked the scope, because the recorded values
    // include the picture's order and that depends on the codec. It may be null at this point, so
    // it is tested before use until open_command has succeeded.
    VideoSession* session = command_buffer(handle)->coding;
    std::vector<std::vector<VkStructureType>> chains{chain_of(info)};
    if (info->pSetupReferenceSlot != nullptr) chains.push_back(chain_of(info->pSetupReferenceSlot));
    // A missing setup slot is recorded as all bits set, the same value an index of -1 gives.
    std::vector<std::uint64_t> values{info->srcBufferOffset, info->srcBufferRange,
                                      info->dstPictureResource.baseArrayLayer, info->dstPictureResource.codedExtent.width,
                                      info->dstPictureResource.codedExtent.height,
                                      info->pSetupReferenceSlot != nullptr
                                          ? static_cast<std::uint64_t>(static_cast<std::int64_t>(info->pSetupReferenceSlot->slotIndex))
                                          : ~0ull,
                                      info->referenceSlotCount};
    for (std::uint32_t i = 0; i < info->referenceSlotCount; ++i) {
        chains.push_back(chain_of(&info->pReferenceSlots[i]));
        values.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(info->pReferenceSlots[i].slotIndex)));
    }
    // Outside a scope, or without a setup slot, there is no order to read and 0 is recorded. The
    // missing setup slot itself is reported further down.
    const std::int64_t order = session != nullptr && info->pSetupReferenceSlot != nullptr
                                   ? picture_order(kName, session->operation, *info->pSetupReferenceSlot)
                                   : 0;
    values.push_back(static_cast<std::uint64_t>(order));
    // The bytes are copied once and given to both the call record and record_decode, so both see
    // the same content. The pointer passed on below is into this local string and is valid only
    // until the command returns.
    const std::string source_range = source_bytes(*info);
    enter(kName, chains, {source_range}, values);
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Inside);
    if (buffer == nullptr) return;
    record_decode(session->operation, *info, reinterpret_cast<const std::uint8_t*>(source_range.data()),
                  source_range.size());
    const FakeCodecSupport& codec = *codec_support(script_of(buffer->device), session->operation);
    const Buffer* source = object<Buffer>(info->srcBuffer);
    if ((source->info.usage & VK_BUFFER_USAGE_VIDEO_DECODE_SRC_BIT_KHR) == 0) {
        violation(kName, "VUID-vkCmdDecodeVideoKHR-pDecodeInfo-07135: the source buffer lacks video decode source usage");
    }
    if (info->srcBufferOffset % codec.bitstream_offset_alignment != 0) {
        violation(kName, "VUID-vkCmdDecodeVideoKHR-pDecodeInfo-07138: source offset not aligned");
    }
    // Zero is a multiple of any alignment, so an empty range has to be tested on its own.
    if (info->srcBufferRange == 0 || info->srcBufferRange % codec.bitstream_size_alignment != 0) {
        violation(kName, "VUID-vkCmdDecodeVideoKHR-pDecodeInfo-07139: source range not a multiple of the size alignment");
    }
    // This uses the size the buffer was created with, whereas source_bytes goes by the memory
    // behind it. The order of the two tests again keeps the subtraction from wrapping.
    if (info->srcBufferOffset > source->info.size || info->srcBufferRange > source->info.size - info->srcBufferOffset) {
        violation(kName, "VUID-VkVideoDecodeInfoKHR-srcBufferRange-04556: the range runs past the buffer");
    }
    if (info->referenceSlotCount > session->max_active_references) {
        violation(kName, "VUID-vkCmdDecodeVideoKHR-activeReferencePictureCount-07150: more references than the "
                         "session's maxActiveReferencePictures");
    }
    check_codec_picture(kName, session->operation, *info);
    check_decode_std_rules(kName, *buffer, *info);
    const Picture output = picture_of(kName, *session, &info->dstPictureResource);
    if (output.image != nullptr && (output.image->info.usage & VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR) == 0) {
        violation(kName, "VUID-vkCmdDecodeVideoKHR-pDecodeInfo-07146: the output image lacks decode destination usage");
    }
    // A slot matches when both picture and index agree with what the scope bound. A setup slot may
    // also take a picture bound with -1: after binding layer 3 with -1, a decode may set up slot 2
    // on layer 3. References get no such allowance.
    const auto bound = [&](std::int32_t index, const Picture& picture, bool activating) {
        return std::any_of(buffer->bound_slots.begin(), buffer->bound_slots.end(), [&](const auto& b) {
            return b.second == picture && (b.first == index || (activating && b.first == -1));
        });
    };
    // The setup slot starts at -1, the value run_decode takes as no slot to activate, and is
    // filled in below if the call names one.
    Decode decode{session, output, -1, {}, order};
    if (info->pSetupReferenceSlot == nullptr) {
        violation(kName, "the decoder writes every picture into a DPB slot: a setup slot is needed");
    } else {
        const VkVideoReferenceSlotInfoKHR& setup = *info->pSetupReferenceSlot;
        const Picture picture = picture_of(kName, *session, setup.pPictureResource);
        if (setup.slotIndex < 0 || setup.slotIndex >= static_cast<std::int32_t>(session->max_dpb_slots)) {
            violation(kName, "VUID-VkVideoDecodeInfoKHR-pSetupReferenceSlot-07168: setup slot index out of range");
        }
        if (!bound(setup.slotIndex, picture, true)) {
            violation(kName, "VUID-vkCmdDecodeVideoKHR-pDecodeInfo-07149: the setup slot is not bound by the coding scope");
        }
        // Unless the codec offers distinct output and DPB pictures, both must be the same layer.
        // run_decode depends on this: it writes the output picture once, and later references read
        // that same picture.
        if (!(picture == output) && (codec.decode_flags & VK_VIDEO_DECODE_CAPABILITY_DPB_AND_OUTPUT_DISTINCT_BIT_KHR) == 0) {
            violation(kName, "VUID-vkCmdDecodeVideoKHR-None-07258: output and setup picture must coincide");
        }
        decode.setup_slot = setup.slotIndex;
    }
    for (std::uint32_t i = 0; i < info->referenceSlotCount; ++i) {
        const VkVideoReferenceSlotInfoKHR& slot = info->pReferenceSlots[i];
        const Picture picture = picture_of(kName, *session, slot.pPictureResource);
        if (!bound(slot.slotIndex, picture, false)) {
            violation(kName, "VUID-vkCmdDecodeVideoKHR-slotIndex-07256: a reference slot not bound by the coding scope");
        }
        if (slot.slotIndex == decode.setup_slot) {
            violation(kName, "VUID-VkVideoDecodeInfoKHR-pSetupReferenceSlot-07170: the setup slot is also a reference");
        }
        // The reference is kept with its picture so that run_decode can check its layout and
        // whether its slot is active, neither of which is known until the queue gets there.
        decode.references.push_back({slot.slotIndex, picture});
    }
    // The decode is queued after its checks, and nothing has been written to the image so far.
    // Moving it avoids copying the list of references.
    buffer->operations.push_back(std::move(decode));
}

// Records: the source layout and region count, then per region its aspect, mip, base layer,
// layer count, buffer offset, row length, image height, x, y, width and height.
VKAPI_ATTR void VKAPI_CALL cmd_copy_image_to_buffer(VkCommandBuffer handle, VkImage src, VkImageLayout layout,
                                                    VkBuffer dst, std::uint32_t count, const VkBufferImageCopy* regions) {
    constexpr const char* kName = "vkCmdCopyImageToBuffer";
    std::vector<std::uint64_t> values{static_cast<std::uint64_t>(layout), count};
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkBufferImageCopy& r = regions[i];
        // Offsets are signed in the structure and are widened through int64, so a negative offset
        // stays recognisable in the record even though the region is rejected later.
        values.insert(values.end(), {r.imageSubresource.aspectMask, r.imageSubresource.mipLevel,
                                     r.imageSubresource.baseArrayLayer, r.imageSubresource.layerCount, r.bufferOffset,
                                     r.bufferRowLength, r.bufferImageHeight,
                                     static_cast<std::uint64_t>(static_cast<std::int64_t>(r.imageOffset.x)),
                                     static_cast<std::uint64_t>(static_cast<std::int64_t>(r.imageOffset.y)),
                                     r.imageExtent.width, r.imageExtent.height});
    }
    enter(kName, {}, {}, values);
    CommandBuffer* buffer = open_command(kName, handle, CodingScope::Outside);
    Image* image = object<Image>(src);
    Buffer* target = object<Buffer>(dst);
    if (!takes_transfers(*buffer)) {
        violation(kName, "VUID-vkCmdCopyImageToBuffer-commandBuffer-cmdpool: the family takes no copies");
    }
    if ((image->info.usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) == 0) {
        violation(kName, "VUID-vkCmdCopyImageToBuffer-srcImage-00186: the image lacks transfer source usage");
    }
    if ((target->info.usage & VK_BUFFER_USAGE_TRANSFER_DST_BIT) == 0) {
        violation(kName, "VUID-vkCmdCopyImageToBuffer-dstBuffer-00191: the buffer lacks transfer destination usage");
    }
    // This tests only whether the named layout may be used for a copy. Whether the layer is really
    // in it is left to run_copy, because barriers queued before the copy may still change it.
    if (layout != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL && layout != VK_IMAGE_LAYOUT_GENERAL) {
        violation(kName, "VUID-vkCmdCopyImageToBuffer-srcImageLayout-01397: not a transfer source layout");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkBufferImageCopy& r = regions[i];
        // A region that fails is left out while the others are still queued, one operation per
        // region. This is what allows run_copy to work without bounds checks.
        if (!check_plane_region(kName, "srcImage", *image, target->info.size, r,
                                "VUID-vkCmdCopyImageToBuffer-pRegions-00183: the region runs past the buffer")) {
            continue;
        }
        buffer->operations.push_back(Copy{image, layout, target, r});
    }
}

}  // namespace

const std::vector<DriverCommand>& coding_commands() {
    // The table is built on the first call and lives until the program ends, so the returned
    // reference stays valid. The command functions have internal linkage and are reached from
    // outside through this table, so a new command needs an entry here.
    static const std::vector<DriverCommand> commands = {
        {"vkCmdBeginVideoCodingKHR", fn(cmd_begin_video_coding)},
        {"vkCmdControlVideoCodingKHR", fn(cmd_control_video_coding)},
        {"vkCmdDecodeVideoKHR", fn(cmd_decode_video)},
        {"vkCmdEndVideoCodingKHR", fn(cmd_end_video_coding)},
        {"vkCmdCopyImageToBuffer", fn(cmd_copy_image_to_buffer)},
    };
    return commands;
}

std::uint8_t fake_decoded_sample(std::uint32_t slot, std::int64_t order, std::uint32_t plane, std::uint32_t x,
                                 std::uint32_t y) {
    // Slot, order and plane shift the start value, and the position adds to it, so a picture from
    // the wrong slot or time usually differs. A negative order wraps in 64 bits, which leaves the
    // low byte consistent.
    const std::uint64_t seed = std::uint64_t{slot} * 31 + static_cast<std::uint64_t>(order) * 7 + plane * 101;
    // Only the low byte is kept. Slot 2, order 5, plane 1 at x 3, y 4 gives 62 + 35 + 101 = 198,
    // plus 6 and 12, so 216. In plane 0 at x 200, y 0 the sum is 297, stored as 41. Along a row
    // the pattern repeats after 256 bytes in plane 0 and after 128 in plane 1.
    return static_cast<std::uint8_t>(seed + x * (plane + 1) + y * 3);
}

}  // namespace tavrinel::fakes::vulkan

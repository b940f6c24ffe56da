/*
 * Encodes one picture with Vulkan Video and returns its bitstream bytes, blocking until the GPU is
 * done. Each public encode function fills its codec's standard structures as locals, gathers
 * pointers to them in a CodecPicture and passes that to record_and_submit. That function resets
 * the session first if asked, records the source upload, the coding scope and the encode, submits,
 * waits on the fence, and has read_back copy out what the feedback query reports. The frames share
 * the resources in FrameTarget (command buffer, fence, query, staging and bitstream buffers), so
 * one frame must finish before the next is recorded.
 */
#include "encoder/vulkan/encode_frame.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "encoder/vulkan/vulkan_encode_session.hpp"
#include "vulkan/barriers.hpp"

namespace tavrinel::encoder::vulkan {

using ::tavrinel::vulkan::invalidate_for_host;
using ::tavrinel::vulkan::Handoff;
using ::tavrinel::vulkan::buffer_handoff;
using ::tavrinel::vulkan::image_handoff;
using ::tavrinel::vulkan::ChainedSubmission;
using ::tavrinel::vulkan::submit_chain_and_wait;
using ::tavrinel::vulkan::begin_one_time_commands;

namespace {

using ::tavrinel::vulkan::buffer_barrier;
using ::tavrinel::vulkan::image_barrier;
using ::tavrinel::vulkan::record_barriers;

// The largest 64-bit value, so the fence wait does not give up while the encode is still running.
constexpr std::uint64_t kNoTimeout = ~0ull;
// Broad on purpose: as a destination mask it covers whichever access comes next, be it a copy, an
// encode read or an encode write.
constexpr VkAccessFlags2 kReadWrite = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
constexpr std::int32_t kConstantQp = 26;
constexpr std::uint32_t kAv1ConstantQIndex = 128;
// Fills the unused entries of the H.264 and HEVC reference lists. Zero would not do, because 0 is
// a valid DPB slot index.
constexpr std::uint8_t kNoReference = 0xFF;
// The leaky bucket of a CBR session whose configuration gives no buffer size.
constexpr std::uint32_t kDefaultBufferMs = 1000;

// The rate-control state a frame's coding scope names, built in place (it links to its layer).
struct RateControlChain {
    explicit RateControlChain(const EncodeRateControl& rc) {
        layer.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_LAYER_INFO_KHR;
        info.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_RATE_CONTROL_INFO_KHR;
        // With rate control off the layer count stays 0 and no layer is linked, so the rates in
        // the configuration are not read at all.
        if (!rc.enabled) {
            info.rateControlMode = VK_VIDEO_ENCODE_RATE_CONTROL_MODE_DISABLED_BIT_KHR;
            return;
        }
        // The session has a single layer, so these rates describe the whole stream. The frame rate
        // is a fraction, for example 30000 over 1001 for 29.97 frames per second.
        layer.averageBitrate = rc.average_bitrate;
        layer.maxBitrate = rc.max_bitrate;
        layer.frameRateNumerator = rc.frame_rate_numerator;
        layer.frameRateDenominator = rc.frame_rate_denominator;
        info.rateControlMode = VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR;
        info.layerCount = 1;
        info.pLayers = &layer;
        // The leaky bucket must hold something, and start below full.
        info.virtualBufferSizeInMs = rc.virtual_buffer_ms != 0 ? rc.virtual_buffer_ms : kDefaultBufferMs;
        // The bucket starts half full: with no configured size it holds 1000 ms and starts at 500.
        // Integer division keeps the start below the size even for a 1 ms buffer, which starts at
        // 0.
        info.initialVirtualBufferSizeInMs = info.virtualBufferSizeInMs / 2;
    }
    // A copy's pLayers would still point at the layer inside the object it was copied from, and
    // dangle once that object is gone.
    RateControlChain(const RateControlChain&) = delete;

    VkVideoEncodeRateControlLayerInfoKHR layer{};
    VkVideoEncodeRateControlInfoKHR info{};
};

// Names one array layer of a view as a picture of the frame's size. The source is layer 0 of its
// view; a DPB picture is the layer with the same number as its slot, so slot 2 lives in layer 2.
VkVideoPictureResourceInfoKHR picture(VkImageView view, std::uint32_t layer, const FrameTarget& t) {
    VkVideoPictureResourceInfoKHR r{};
    r.sType = VK_STRUCTURE_TYPE_VIDEO_PICTURE_RESOURCE_INFO_KHR;
    r.codedExtent = {t.width, t.height};
    r.baseArrayLayer = layer;
    r.imageViewBinding = view;
    return r;
}

// Only the pointers are stored, so the resource and the chained codec record must outlive the
// command that reads the slot. An index of -1 means that the picture is bound without being tied
// to an active slot.
VkVideoReferenceSlotInfoKHR slot_info(std::int32_t index, const VkVideoPictureResourceInfoKHR* resource,
                                      const void* next) {
    VkVideoReferenceSlotInfoKHR s{};
    s.sType = VK_STRUCTURE_TYPE_VIDEO_REFERENCE_SLOT_INFO_KHR;
    s.pNext = next;
    s.slotIndex = index;
    s.pPictureResource = resource;
    return s;
}

// The session reset and the frame itself record into the same command buffer, so the reset's
// submission must have completed before this is called for the frame.
Status<VulkanEncodeError> begin_recording(const FrameTarget& t) {
    if (auto begun = begin_one_time_commands(t.device->commands(), t.command_buffer); !begun) return Err(begun.error());
    return {};
}

// With `after_copies` the encode's submission follows the copy lane's (which the frame recorded).
Status<VulkanEncodeError> submit_and_wait(const FrameTarget& t, bool after_copies = false) {
    const auto& vk = t.device->commands();
    const VkDevice device = t.device->handle();
    // Recording has to be closed before either submission path. Both paths end with the GPU work
    // finished, which is what lets the caller record again or read the results.
    VkResult result = vk.end_command_buffer(t.command_buffer);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkEndCommandBuffer", result));
    if (after_copies) {
        const CopyLane& lane = t.resources->copy_lane;
        // The order of the steps is the order of execution: the copies on the copy queue, then the
        // encode on its own queue. Two steps need one semaphore between them, hence the single
        // entry passed below.
        const ChainedSubmission steps[] = {{t.device->copy_queue(), lane.copy}, {t.device->queue(), t.command_buffer}};
        if (auto done = submit_chain_and_wait(vk, device, steps, {&lane.to_video, 1}, t.resources->fence); !done) {
            return Err(done.error());
        }
        return {};
    }
    // A fence must be unsignalled when it is submitted, and the wait of the previous submission
    // left this one signalled.
    result = vk.reset_fences(device, 1, &t.resources->fence);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkResetFences", result));
    VkCommandBufferSubmitInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    buffer.commandBuffer = t.command_buffer;
    VkSubmitInfo2 submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &buffer;
    result = vk.queue_submit2(t.device->queue(), 1, &submit, t.resources->fence);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkQueueSubmit2", result));
    result = vk.wait_for_fences(device, 1, &t.resources->fence, VK_TRUE, kNoTimeout);
    // Vulkan's error codes are negative, so this catches a lost device or exhausted memory and
    // lets the non-error codes through.
    if (result < 0) return Err(VulkanError::call_failed("vkWaitForFences", result));
    return {};
}

// Brings a new video session out of its initial state: reset, and the rate control that every
// frame's coding scope then names (a scope must name the state the session is in).
Status<VulkanEncodeError> reset_session(const FrameTarget& t) {
    const auto& vk = t.device->commands();
    if (auto begun = begin_recording(t); !begun) return begun;
    // This scope chains no rate control, unlike a frame's, because the session is still in its
    // initial state and the control command below is what sets it. It binds no pictures either, as
    // nothing is encoded here.
    VkVideoBeginCodingInfoKHR begin{};
    begin.sType = VK_STRUCTURE_TYPE_VIDEO_BEGIN_CODING_INFO_KHR;
    begin.videoSession = t.resources->video_session;
    begin.videoSessionParameters = t.resources->session_parameters;
    vk.cmd_begin_video_coding(t.command_buffer, &begin);
    const RateControlChain rc(*t.rate_control);
    VkVideoCodingControlInfoKHR control{};
    control.sType = VK_STRUCTURE_TYPE_VIDEO_CODING_CONTROL_INFO_KHR;
    control.pNext = &rc.info;
    // The reset flag puts the session into its initial state, and the rate-control flag makes the
    // chained information take effect. record_and_submit builds its chain from the same
    // configuration, so the two match; a configuration changed between frames would break that
    // match unless the session is reset again.
    control.flags = VK_VIDEO_CODING_CONTROL_RESET_BIT_KHR | VK_VIDEO_CODING_CONTROL_ENCODE_RATE_CONTROL_BIT_KHR;
    vk.cmd_control_video_coding(t.command_buffer, &control);
    VkVideoEndCodingInfoKHR end{};
    end.sType = VK_STRUCTURE_TYPE_VIDEO_END_CODING_INFO_KHR;
    vk.cmd_end_video_coding(t.command_buffer, &end);
    // Waits for the reset alone, without the copy lane, whose command buffer has not been recorded
    // yet at this point.
    return submit_and_wait(t);
}

// Layers 0 to `layers - 1` of a picture, between any stage's accesses before (`src_access`) and
// any after.
VkImageMemoryBarrier2 picture_barrier(VkImage image, VkImageLayout from, VkImageLayout to, std::uint32_t layers,
                                      VkAccessFlags2 src_access) {
    return image_barrier(image, 0, layers,
                         {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, src_access, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, kReadWrite},
                         from, to);
}

// The source picture's upload from the staging buffer and the clearing of the bitstream buffer,
// into `command_buffer`: the encode's own, or the copy lane's when the encode family takes no copies.
void record_upload_copies(const FrameTarget& t, VkCommandBuffer command_buffer) {
    const auto& vk = t.device->commands();
    const EncodeResources& r = *t.resources;
    // The old layout is UNDEFINED, which discards the previous frame's pixels. That is fine
    // because the two copies below overwrite the picture, and it is why no earlier access has to
    // be made available.
    const VkImageMemoryBarrier2 to_transfer = picture_barrier(r.source_image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, VK_ACCESS_2_NONE);
    record_barriers(vk, command_buffer, {}, {&to_transfer, 1});

    VkBufferImageCopy regions[2]{};
    regions[0].imageSubresource = {VK_IMAGE_ASPECT_PLANE_0_BIT, 0, 0, 1};
    regions[0].imageExtent = {t.width, t.height, 1};
    // The chroma plane follows the luma plane with no padding between. For 1920x1080 luma takes
    // 2073600 bytes, so chroma starts at that offset and is copied as 960x540 texels. The cast
    // makes the product 64 bits wide. Whoever fills the staging buffer must use this same tight
    // layout, since no row length is given.
    regions[1].bufferOffset = VkDeviceSize{t.width} * t.height;
    regions[1].imageSubresource = {VK_IMAGE_ASPECT_PLANE_1_BIT, 0, 0, 1};
    regions[1].imageExtent = {t.width / 2, t.height / 2, 1};
    vk.cmd_copy_buffer_to_image(command_buffer, r.staging_buffer, r.source_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                2, regions);
    // The fill takes the buffer's size in bytes, and Vulkan requires that size to be a multiple of
    // four.
    vk.cmd_fill_buffer(command_buffer, r.bitstream_buffer, 0, t.bitstream_size, 0);
}

// One barrier: the bitstream buffer, then the images (the source picture, and the DPB when the
// session reconstructs).
void record_barrier(const FrameTarget& t, VkCommandBuffer command_buffer, const VkBufferMemoryBarrier2& bitstream,
                    const VkImageMemoryBarrier2* images, std::uint32_t image_count) {
    // A caller with no image to order passes a null pointer and a count of 0, which leaves the
    // buffer barrier alone.
    record_barriers(t.device->commands(), command_buffer, {&bitstream, 1}, {images, image_count});
}

// The whole bitstream buffer, between the accesses before (`src_access`) and any after.
VkBufferMemoryBarrier2 bitstream_barrier(const FrameTarget& t, VkAccessFlags2 src_access) {
    return buffer_barrier(t.resources->bitstream_buffer, t.bitstream_size,
                          {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, src_access, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, kReadWrite});
}

// On the first frame the DPB holds nothing worth keeping, so its layout starts as UNDEFINED. Later
// the layout is the same on both sides: no transition happens and the reference pictures survive,
// but the barrier still orders the previous frame's reconstruction before this frame reads it. It
// covers the layers of all dpb_slots at once.
VkImageMemoryBarrier2 dpb_barrier(const FrameTarget& t) {
    return picture_barrier(t.resources->dpb_image,
                           t.first_frame ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_VIDEO_ENCODE_DPB_KHR,
                           VK_IMAGE_LAYOUT_VIDEO_ENCODE_DPB_KHR, t.dpb_slots, kReadWrite);
}

// The upload and the barriers that order it before the encode, all in the encode's command buffer.
void record_encode_source_upload(const FrameTarget& t) {
    const EncodeResources& r = *t.resources;
    record_upload_copies(t, t.command_buffer);
    const VkBufferMemoryBarrier2 bitstream = bitstream_barrier(t, kReadWrite);
    const VkImageMemoryBarrier2 images[2] = {
        picture_barrier(r.source_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_VIDEO_ENCODE_SRC_KHR, 1,
                        kReadWrite),
        dpb_barrier(t),
    };
    // The DPB barrier is always built as the second entry, but a session that does not reconstruct
    // passes a count of 1, so it never reaches the driver.
    record_barrier(t, t.command_buffer, bitstream, images, t.reconstructs ? 2 : 1);
}

// The upload on the copy lane, which then hands the source picture (into the encode source
// layout) and the bitstream buffer over to the encode family; the encode's command buffer takes
// them (and orders the DPB). Submitted as two submissions, a semaphore between.
Status<VulkanEncodeError> record_upload_on_copy_family(const FrameTarget& t) {
    // Works on two command buffers. The copy lane's is begun and ended here, while the encode's
    // must already be recording and is left open for the coding scope that follows.
    const auto& vk = t.device->commands();
    const EncodeResources& r = *t.resources;
    const VkCommandBuffer copy = r.copy_lane.copy;
    const std::uint32_t from = t.device->copy_family();
    const std::uint32_t to = t.device->queue_family();
    const VkImageSubresourceRange source_range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Both halves of an ownership transfer must name the same range, layouts and families, or the
    // transfer is not valid. Building them from one lambda keeps them identical apart from which
    // half they are.
    const auto source = [&](Handoff half) {
        return image_handoff(half, r.source_image, source_range, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_VIDEO_ENCODE_SRC_KHR, from, to);
    };
    if (auto begun = begin_one_time_commands(vk, copy); !begun) return Err(begun.error());
    // This frame's clearing after the last frame's on this queue: the host waited for the encode
    // queue's fence, which orders the copy queue's work only through the semaphore between them.
    record_barrier(t, copy, bitstream_barrier(t, VK_ACCESS_2_MEMORY_WRITE_BIT), nullptr, 0);
    // Neither resource is handed back from the encode family first. Their old contents are not
    // needed: the picture starts from UNDEFINED and the buffer is overwritten by the fill.
    record_upload_copies(t, copy);
    // The release comes last in the copy lane's commands, since the copy family may not touch the
    // picture or the buffer once it has given them up.
    const VkImageMemoryBarrier2 released = source(Handoff::Release);
    record_barrier(t, copy, buffer_handoff(Handoff::Release, r.bitstream_buffer, t.bitstream_size, from, to),
                   &released, 1);
    const VkResult result = vk.end_command_buffer(copy);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkEndCommandBuffer", result));

    // The DPB takes a plain barrier here instead of a handoff, because the copy lane does not use
    // it and it stays with the encode family.
    const VkImageMemoryBarrier2 acquired[2] = {source(Handoff::Acquire), dpb_barrier(t)};
    record_barrier(t, t.command_buffer, buffer_handoff(Handoff::Acquire, r.bitstream_buffer, t.bitstream_size, from, to),
                   acquired, t.reconstructs ? 2 : 1);
    return {};
}

// The bitstream the encode wrote: as many bytes as the feedback query reports, from where it
// reports them to start, and only those are copied out.
Result<std::vector<std::uint8_t>, VulkanEncodeError> read_back(const FrameTarget& t) {
    const auto& vk = t.device->commands();
    const VkDevice device = t.device->handle();
    const EncodeResources& r = *t.resources;
    // In bit order of the feedback asked for: the offset (when asked), the bytes written; then the
    // query's status, negative when the encode failed, 0 when it has no result.
    std::uint32_t feedback[3] = {0, 0, 0};
    // With the offset the array reads offset, bytes, status; without it, bytes, status. Counting
    // from the end finds both in either case: the status is at values - 1 and the byte count at
    // values - 2. For {0, 5000, 1} that gives status 1 and 5000 bytes.
    const std::uint32_t values = t.feedback_offset ? 3 : 2;
    VkResult result = vk.get_query_pool_results(device, r.query_pool, 0, 1, values * sizeof(std::uint32_t), feedback,
                                                values * sizeof(std::uint32_t),
                                                VK_QUERY_RESULT_WAIT_BIT | VK_QUERY_RESULT_WITH_STATUS_BIT_KHR);
    if (result < 0) return Err(VulkanError::call_failed("vkGetQueryPoolResults", result));
    // The array starts zeroed, so a call that returns a non-error code without writing a result
    // also ends here as a failure.
    if (static_cast<std::int32_t>(feedback[values - 1]) <= 0) {
        return Err(VulkanError::call_failed("vkCmdEncodeVideoKHR (feedback status)", VK_ERROR_UNKNOWN));
    }
    // Both figures are clamped to the buffer, so the copy below cannot run past it. With a
    // 4096-byte buffer, offset 256 and 5000 bytes reported, 3840 bytes are taken. An offset past
    // the end becomes 4096, leaves 0 bytes and fails the next check.
    const std::uint64_t offset = std::min<std::uint64_t>(t.feedback_offset ? feedback[0] : 0, t.bitstream_size);
    const std::uint64_t written = std::min<std::uint64_t>(feedback[values - 2], t.bitstream_size - offset);
    if (written == 0) return Err(VulkanError::call_failed("vkCmdEncodeVideoKHR (no bytes written)", VK_ERROR_UNKNOWN));

    // The whole memory is mapped, so that memory that is not host-coherent can be invalidated to
    // its end whatever the device's atom size.
    void* mapped = nullptr;
    result = vk.map_memory(device, r.bitstream_memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkMapMemory (dst)", result));
    // On memory that is not host-coherent the CPU could otherwise read stale bytes, so this must
    // come after mapping and before the copy.
    result = invalidate_for_host(vk, device, r.bitstream_memory, r.bitstream_memory_flags);
    if (result != VK_SUCCESS) {
        vk.unmap_memory(device, r.bitstream_memory);
        return Err(VulkanError::call_failed("vkInvalidateMappedMemoryRanges", result));
    }
    const auto* begin = static_cast<const std::uint8_t*>(mapped) + offset;
    // The bytes are copied into a vector of their own before unmapping, because the mapped pointer
    // is invalid afterwards and the next frame overwrites the buffer.
    std::vector<std::uint8_t> bytes(begin, begin + written);
    vk.unmap_memory(device, r.bitstream_memory);
    return bytes;
}

// One frame's codec-specific records, built in place by each codec.
struct CodecPicture {
    // The pointers here refer to locals of the encode function that fills the record. They stay
    // valid because record_and_submit returns before those locals go out of scope.
    const void* picture_info = nullptr;     // the encode info's pNext
    const void* setup_dpb_info = nullptr;   // the setup slot's pNext
    // Chained to the reference's slot, which both the coding scope and the encode command then
    // name.
    const void* reference_dpb_info = nullptr;
    // Where this frame is reconstructed: both the slot index it becomes and the DPB array layer it
    // is written to.
    std::uint32_t slot = 0;
    // Empty for a frame predicted from no other. The reference records are then still filled in,
    // but the counts keep them out of use.
    std::optional<std::uint32_t> reference_slot;
};

Result<std::vector<std::uint8_t>, VulkanEncodeError> record_and_submit(const FrameTarget& t, const CodecPicture& c) {
    const auto& vk = t.device->commands();
    const EncodeResources& r = *t.resources;
    // The reset is a complete submission of its own and must come before begin_recording, since it
    // uses the same command buffer and fence.
    if (t.needs_reset) {
        if (auto reset = reset_session(t); !reset) return Err(reset.error());
    }
    if (auto begun = begin_recording(t); !begun) return Err(begun.error());
    const bool copies_elsewhere = t.device->copies_elsewhere();
    if (copies_elsewhere) {
        if (auto recorded = record_upload_on_copy_family(t); !recorded) return Err(recorded.error());
    } else {
        record_encode_source_upload(t);
    }
    // A query must be reset before it is begun again, and Vulkan allows the reset only outside a
    // video coding scope, so it sits ahead of the begin below.
    vk.cmd_reset_query_pool(t.command_buffer, r.query_pool, 0, 1);

    const VkVideoPictureResourceInfoKHR source = picture(r.source_view, 0, t);
    const VkVideoPictureResourceInfoKHR setup_picture = picture(r.dpb_view, c.slot, t);
    // Without a reference this names layer 0 merely to hold a valid value; the slot counts below
    // leave it out.
    const VkVideoPictureResourceInfoKHR reference_picture = picture(r.dpb_view, c.reference_slot.value_or(0), t);
    // The coding scope binds the picture the frame reconstructs into (not yet in a slot) and the
    // reference in its slot: an encode may only use pictures its scope bound.
    const VkVideoReferenceSlotInfoKHR bound[2] = {
        slot_info(-1, &setup_picture, nullptr),
        slot_info(c.reference_slot ? static_cast<std::int32_t>(*c.reference_slot) : -1, &reference_picture,
                  c.reference_dpb_info),
    };
    const RateControlChain rc(*t.rate_control);
    VkVideoBeginCodingInfoKHR begin{};
    begin.sType = VK_STRUCTURE_TYPE_VIDEO_BEGIN_CODING_INFO_KHR;
    begin.pNext = &rc.info;
    begin.videoSession = r.video_session;
    begin.videoSessionParameters = r.session_parameters;
    // The setup picture comes first in the array so that a count of 1 drops only the reference. A
    // session that does not reconstruct binds 0 pictures, an intra frame 1 and a predicted frame
    // 2.
    begin.referenceSlotCount = !t.reconstructs ? 0 : c.reference_slot ? 2 : 1;
    begin.pReferenceSlots = bound;
    vk.cmd_begin_video_coding(t.command_buffer, &begin);
    // The query brackets exactly one encode, so its feedback describes this frame alone. It has to
    // begin and end inside the coding scope.
    vk.cmd_begin_query(t.command_buffer, r.query_pool, 0, 0);

    // Here the setup picture carries its real slot index, where the scope bound it with -1. The
    // encode is what makes the slot active: a frame with slot 1 is bound as -1 and named as 1
    // here, and a later frame can bind it as 1.
    const VkVideoReferenceSlotInfoKHR setup = slot_info(static_cast<std::int32_t>(c.slot), &setup_picture, c.setup_dpb_info);
    VkVideoEncodeInfoKHR encode{};
    encode.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_INFO_KHR;
    encode.pNext = c.picture_info;
    encode.dstBuffer = r.bitstream_buffer;
    // The destination offset stays 0, so the driver may use the buffer from its start over the
    // full size that was cleared.
    encode.dstBufferRange = t.bitstream_size;
    encode.srcPictureResource = source;
    encode.pSetupReferenceSlot = t.reconstructs ? &setup : nullptr;
    encode.referenceSlotCount = c.reference_slot ? 1 : 0;
    encode.pReferenceSlots = c.reference_slot ? &bound[1] : nullptr;
    vk.cmd_encode_video(t.command_buffer, &encode);

    vk.cmd_end_query(t.command_buffer, r.query_pool, 0);
    VkVideoEndCodingInfoKHR end{};
    end.sType = VK_STRUCTURE_TYPE_VIDEO_END_CODING_INFO_KHR;
    vk.cmd_end_video_coding(t.command_buffer, &end);
    // The encode's writes made available to the host, which reads them once the fence is signalled.
    VkBufferMemoryBarrier2 to_host = bitstream_barrier(t, VK_ACCESS_2_VIDEO_ENCODE_WRITE_BIT_KHR);
    // The host stage is not part of ALL_COMMANDS, so the general barrier's destination would not
    // cover the CPU's read. The source is narrowed to the encode stage, the one whose writes
    // matter here.
    to_host.srcStageMask = VK_PIPELINE_STAGE_2_VIDEO_ENCODE_BIT_KHR;
    to_host.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    to_host.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    record_barrier(t, t.command_buffer, to_host, nullptr, 0);
    if (auto submitted = submit_and_wait(t, copies_elsewhere); !submitted) return Err(submitted.error());
    return read_back(t);
}

// Describes a picture to the driver as it was coded, for the frame being set up and for its
// reference alike. What is not IDR is recorded as P, as these are the two kinds encoded here.
StdVideoEncodeH264ReferenceInfo h264_reference(const H264SlotRecord& p) {
    StdVideoEncodeH264ReferenceInfo info{};
    info.primary_pic_type = p.is_idr ? STD_VIDEO_H264_PICTURE_TYPE_IDR : STD_VIDEO_H264_PICTURE_TYPE_P;
    info.FrameNum = p.frame_num;
    info.PicOrderCnt = p.poc;
    return info;
}

// HEVC has no frame_num, so the picture order count alone identifies the picture.
StdVideoEncodeH265ReferenceInfo hevc_reference(const HevcSlotRecord& p) {
    StdVideoEncodeH265ReferenceInfo info{};
    info.pic_type = p.is_idr ? STD_VIDEO_H265_PICTURE_TYPE_IDR : STD_VIDEO_H265_PICTURE_TYPE_P;
    info.PicOrderCntVal = p.poc;
    return info;
}

}  // namespace

Result<std::vector<std::uint8_t>, VulkanEncodeError> encode_h264_frame(const FrameTarget& t, const H264Frame& f) {
    StdVideoEncodeH264ReferenceListsInfo lists{};
    std::fill(std::begin(lists.RefPicList0), std::end(lists.RefPicList0), kNoReference);
    std::fill(std::begin(lists.RefPicList1), std::end(lists.RefPicList1), kNoReference);
    // List 0 holds DPB slot indices, not frame numbers. An IDR frame comes without a reference and
    // keeps the list empty.
    if (f.reference) lists.RefPicList0[0] = static_cast<std::uint8_t>(f.reference->slot);
    StdVideoEncodeH264PictureInfo std_picture{};
    // Each frame is marked as a reference, so that a later one can predict from it.
    std_picture.flags.is_reference = 1;
    std_picture.flags.IdrPicFlag = f.is_idr ? 1 : 0;
    // H.264 requires two IDR pictures in a row to carry different values here; the caller supplies
    // them.
    std_picture.idr_pic_id = f.idr_pic_id;
    std_picture.primary_pic_type = f.is_idr ? STD_VIDEO_H264_PICTURE_TYPE_IDR : STD_VIDEO_H264_PICTURE_TYPE_P;
    std_picture.frame_num = f.frame_num;
    std_picture.PicOrderCnt = f.poc;
    std_picture.pRefLists = &lists;
    StdVideoEncodeH264SliceHeader slice_header{};
    slice_header.slice_type = f.is_idr ? STD_VIDEO_H264_SLICE_TYPE_I : STD_VIDEO_H264_SLICE_TYPE_P;
    VkVideoEncodeH264NaluSliceInfoKHR slice{};
    slice.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_NALU_SLICE_INFO_KHR;
    // Vulkan requires 0 here unless rate control is disabled, since otherwise the driver picks the
    // QP itself.
    slice.constantQp = t.rate_control->enabled ? 0 : kConstantQp;
    slice.pStdSliceHeader = &slice_header;
    VkVideoEncodeH264PictureInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_PICTURE_INFO_KHR;
    info.naluSliceEntryCount = 1;
    info.pNaluSliceEntries = &slice;
    info.pStdPictureInfo = &std_picture;

    const StdVideoEncodeH264ReferenceInfo own = h264_reference({f.frame_num, f.poc, f.is_idr});
    // Without a reference the frame's own record stands in, which keeps the structure well formed
    // although nothing reads it: reference_slot then stays empty.
    const StdVideoEncodeH264ReferenceInfo ref = f.reference ? h264_reference(f.reference->picture) : own;
    VkVideoEncodeH264DpbSlotInfoKHR own_slot{VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_DPB_SLOT_INFO_KHR, nullptr, &own};
    VkVideoEncodeH264DpbSlotInfoKHR ref_slot{VK_STRUCTURE_TYPE_VIDEO_ENCODE_H264_DPB_SLOT_INFO_KHR, nullptr, &ref};
    CodecPicture c{&info, &own_slot, &ref_slot, f.slot, std::nullopt};
    if (f.reference) c.reference_slot = f.reference->slot;
    return record_and_submit(t, c);
}

Result<std::vector<std::uint8_t>, VulkanEncodeError> encode_hevc_frame(const FrameTarget& t, const HevcFrame& f) {
    StdVideoEncodeH265ReferenceListsInfo lists{};
    std::fill(std::begin(lists.RefPicList0), std::end(lists.RefPicList0), kNoReference);
    std::fill(std::begin(lists.RefPicList1), std::end(lists.RefPicList1), kNoReference);
    // The list entries are marked unused as well, since no reordering of the reference lists is
    // coded.
    std::fill(std::begin(lists.list_entry_l0), std::end(lists.list_entry_l0), kNoReference);
    std::fill(std::begin(lists.list_entry_l1), std::end(lists.list_entry_l1), kNoReference);
    if (f.reference) lists.RefPicList0[0] = static_cast<std::uint8_t>(f.reference->slot);
    // One short-term picture before the current one, used by it.
    StdVideoH265ShortTermRefPicSet previous{};
    // The POC distance is left at 0 in its minus-one form, which means a distance of 1. The
    // reference must therefore be the picture just before: a frame with POC 7 predicts from POC 6.
    // The used flag is a bit mask whose bit 0 stands for this one picture.
    previous.num_negative_pics = 1;
    previous.used_by_curr_pic_s0_flag = 1;
    StdVideoEncodeH265PictureInfo std_picture{};
    std_picture.flags.is_reference = 1;
    std_picture.flags.pic_output_flag = 1;
    std_picture.flags.IrapPicFlag = f.is_idr ? 1 : 0;
    std_picture.pic_type = f.is_idr ? STD_VIDEO_H265_PICTURE_TYPE_IDR : STD_VIDEO_H265_PICTURE_TYPE_P;
    std_picture.PicOrderCntVal = f.poc;
    std_picture.pRefLists = &lists;
    // An IDR picture clears the earlier references, so it carries no reference picture set.
    std_picture.pShortTermRefPicSet = f.is_idr ? nullptr : &previous;
    StdVideoEncodeH265SliceSegmentHeader header{};
    header.flags.first_slice_segment_in_pic_flag = 1;
    header.flags.slice_loop_filter_across_slices_enabled_flag = 1;
    header.slice_type = f.is_idr ? STD_VIDEO_H265_SLICE_TYPE_I : STD_VIDEO_H265_SLICE_TYPE_P;
    // Five is the most merge candidates that HEVC allows.
    header.MaxNumMergeCand = 5;
    VkVideoEncodeH265NaluSliceSegmentInfoKHR segment{};
    segment.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_NALU_SLICE_SEGMENT_INFO_KHR;
    segment.constantQp = kConstantQp;
    segment.pStdSliceSegmentHeader = &header;
    VkVideoEncodeH265PictureInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_PICTURE_INFO_KHR;
    info.naluSliceSegmentEntryCount = 1;
    info.pNaluSliceSegmentEntries = &segment;
    info.pStdPictureInfo = &std_picture;

    const StdVideoEncodeH265ReferenceInfo own = hevc_reference({f.poc, f.is_idr});
    const StdVideoEncodeH265ReferenceInfo ref = f.reference ? hevc_reference(f.reference->picture) : own;
    VkVideoEncodeH265DpbSlotInfoKHR own_slot{VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_DPB_SLOT_INFO_KHR, nullptr, &own};
    VkVideoEncodeH265DpbSlotInfoKHR ref_slot{VK_STRUCTURE_TYPE_VIDEO_ENCODE_H265_DPB_SLOT_INFO_KHR, nullptr, &ref};
    CodecPicture c{&info, &own_slot, &ref_slot, f.slot, std::nullopt};
    if (f.reference) c.reference_slot = f.reference->slot;
    return record_and_submit(t, c);
}

Result<std::vector<std::uint8_t>, VulkanEncodeError> encode_av1_frame(const FrameTarget& t, const Av1Frame& f) {
    // The frame type follows from the missing reference, while the DPB record below takes
    // f.is_key. The caller must keep the two in agreement.
    const bool key = !f.reference.has_value();
    StdVideoAV1Quantization quantization{};
    quantization.base_q_idx = kAv1ConstantQIndex;
    StdVideoAV1LoopFilter loop_filter{};
    // These are AV1's default deltas, indexed by reference with intra first, so the -1 at index 4
    // belongs to the golden frame.
    const std::int8_t ref_deltas[8] = {1, 0, 0, 0, -1, 0, -1, -1};
    std::copy(std::begin(ref_deltas), std::end(ref_deltas), loop_filter.loop_filter_ref_deltas);
    loop_filter.update_mode_delta = 1;
    StdVideoAV1CDEF cdef{};
    StdVideoAV1LoopRestoration restoration{};
    std::fill(std::begin(restoration.LoopRestorationSize), std::end(restoration.LoopRestorationSize), 1);
    StdVideoAV1GlobalMotion global_motion{};
    StdVideoEncodeAV1ExtensionHeader extension{};

    StdVideoEncodeAV1PictureInfo std_picture{};
    // Together with the missing primary reference frame below, this makes the frame start from
    // default probabilities instead of those saved by an earlier frame.
    std_picture.flags.error_resilient_mode = 1;
    std_picture.flags.show_frame = 1;
    std_picture.frame_type = key ? STD_VIDEO_AV1_FRAME_TYPE_KEY : STD_VIDEO_AV1_FRAME_TYPE_INTER;
    std_picture.order_hint = f.order_hint;
    std_picture.primary_ref_frame = STD_VIDEO_AV1_PRIMARY_REF_NONE;
    // A key frame refreshes all eight frame buffers; an inter frame refreshes only the one
    // numbered like its DPB slot, so slot 2 gives 4. Slots and frame buffers thus share their
    // numbering, and a slot must stay below 8 to fit the mask.
    std_picture.refresh_frame_flags = static_cast<std::uint8_t>(key ? 0xFFu : 1u << f.slot);
    // AV1 codes the size less one, so a width of 1920 is stored as 1919.
    std_picture.render_width_minus_1 = static_cast<std::uint16_t>(t.width - 1);
    std_picture.render_height_minus_1 = static_cast<std::uint16_t>(t.height - 1);
    std_picture.interpolation_filter = STD_VIDEO_AV1_INTERPOLATION_FILTER_EIGHTTAP;
    std_picture.TxMode = STD_VIDEO_AV1_TX_MODE_SELECT;
    // Every reference name of an inter frame points at its one reference (the frame buffer its slot
    // refreshed): ref_frame_idx is coded in three bits for all seven names, so none may be left out.
    // A key frame codes none; they stay 0.
    if (!key) {
        // Indexed by frame buffer, not by reference name, which is why the slot is the index here.
        std_picture.ref_order_hint[f.reference->slot] = f.reference->picture.order_hint;
        std::fill(std::begin(std_picture.ref_frame_idx), std::end(std_picture.ref_frame_idx),
                  static_cast<std::int8_t>(f.reference->slot));
    }
    std_picture.pQuantization = &quantization;
    // Segmentation is off (segmentation_enabled 0), and then the picture carries no segmentation record.
    std_picture.pSegmentation = nullptr;
    std_picture.pLoopFilter = &loop_filter;
    std_picture.pCDEF = &cdef;
    std_picture.pLoopRestoration = &restoration;
    std_picture.pGlobalMotion = &global_motion;
    std_picture.pExtensionHeader = &extension;
    VkVideoEncodeAV1PictureInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_PICTURE_INFO_KHR;
    info.predictionMode = key ? VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_INTRA_ONLY_KHR
                              : VK_VIDEO_ENCODE_AV1_PREDICTION_MODE_SINGLE_REFERENCE_KHR;
    info.rateControlGroup = key ? VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_INTRA_KHR
                                : VK_VIDEO_ENCODE_AV1_RATE_CONTROL_GROUP_PREDICTIVE_KHR;
    info.constantQIndex = kAv1ConstantQIndex;
    info.pStdPictureInfo = &std_picture;
    // Here -1 marks a reference name that prediction does not use. Only the first name gets the
    // slot, matching the single-reference mode above, although the frame header points all seven
    // names at the same buffer.
    std::fill(std::begin(info.referenceNameSlotIndices), std::end(info.referenceNameSlotIndices), -1);
    if (!key) info.referenceNameSlotIndices[0] = static_cast<std::int32_t>(f.reference->slot);

    StdVideoEncodeAV1ReferenceInfo own{};
    own.frame_type = f.is_key ? STD_VIDEO_AV1_FRAME_TYPE_KEY : STD_VIDEO_AV1_FRAME_TYPE_INTER;
    own.OrderHint = f.order_hint;
    own.pExtensionHeader = &extension;
    // Starts as a copy of the current frame's record, so that it is complete for a key frame; an
    // inter frame then replaces the type and order hint with those of its reference.
    StdVideoEncodeAV1ReferenceInfo ref = own;
    if (!key) {
        ref.frame_type = f.reference->picture.is_key ? STD_VIDEO_AV1_FRAME_TYPE_KEY : STD_VIDEO_AV1_FRAME_TYPE_INTER;
        ref.OrderHint = f.reference->picture.order_hint;
    }
    VkVideoEncodeAV1DpbSlotInfoKHR own_slot{VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_DPB_SLOT_INFO_KHR, nullptr, &own};
    VkVideoEncodeAV1DpbSlotInfoKHR ref_slot{VK_STRUCTURE_TYPE_VIDEO_ENCODE_AV1_DPB_SLOT_INFO_KHR, nullptr, &ref};
    CodecPicture c{&info, &own_slot, &ref_slot, f.slot, std::nullopt};
    // Left empty for a key frame, which makes record_and_submit bind and name no reference.
    if (!key) c.reference_slot = f.reference->slot;
    return record_and_submit(t, c);
}

}  // namespace tavrinel::encoder::vulkan

/*
 * Records the decode of one picture and the copy of a decoded picture into host bytes, and waits
 * for the device after submitting. The codec entry points build their Std structures on the stack,
 * hang them on CodecChains and pass them to record_picture, which does the recording the codecs
 * share. The session's main command buffer and fence are reused throughout, so a submission must
 * finish before the next recording starts. Between calls a picture layer is expected in the DPB
 * layout; the readback leaves that layout and restores it. The coding reset comes before the first
 * decode.
 */
#include "decoder/vulkan/decode_recording.hpp"

#include <array>
#include <cstring>

#include "vulkan/barriers.hpp"
#include "vulkan/memory_binding.hpp"

namespace tavrinel::decoder::vulkan {

using ::tavrinel::vulkan::invalidate_for_host;
using ::tavrinel::vulkan::Handoff;
using ::tavrinel::vulkan::buffer_handoff;
using ::tavrinel::vulkan::image_handoff;
using ::tavrinel::vulkan::ChainedSubmission;
using ::tavrinel::vulkan::submit_chain_and_wait;

namespace {

using ::tavrinel::vulkan::BarrierScope;
using ::tavrinel::vulkan::buffer_barrier;
using ::tavrinel::vulkan::image_barrier;
using ::tavrinel::vulkan::record_barriers;

constexpr VkAccessFlags2 kMemoryReadWrite = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
// Every earlier access of any stage before every later one.
constexpr BarrierScope kAllReadWrite{VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, kMemoryReadWrite,
                                     VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, kMemoryReadWrite};

// What the codec adds to the common recording: the DPB slot info of the picture being decoded,
// each reference with its DPB slot info, and the picture info chained to the decode.
struct CodecChains {
    // A borrowed pointer, like the others here: they become pNext chains in record_picture, so
    // what they point at must live until that call returns.
    const void* setup_slot_info = nullptr;
    std::vector<std::pair<std::uint32_t, const void*>> references;
    const void* picture_info = nullptr;
};

// A slot number is also an array layer: slot 3 is layer 3 seen through the one DPB view. The
// barriers and the plane copy address the image by the same number, so the view has to start at
// the image's layer 0.
VkVideoPictureResourceInfoKHR picture_resource(const CodecSession& session, std::uint32_t slot) {
    VkVideoPictureResourceInfoKHR picture{};
    picture.sType = VK_STRUCTURE_TYPE_VIDEO_PICTURE_RESOURCE_INFO_KHR;
    picture.codedOffset = {0, 0};
    picture.codedExtent = {session.shape().coded_width, session.shape().coded_height};
    picture.baseArrayLayer = slot;
    picture.imageViewBinding = session.resources().dpb.view;
    return picture;
}

// One barrier command of an image's barrier and, when given, a buffer's.
void barrier(const DeviceCommands& vk, VkCommandBuffer command_buffer, const VkImageMemoryBarrier2& image,
             const VkBufferMemoryBarrier2* buffer) {
    record_barriers(vk, command_buffer, {buffer, buffer != nullptr ? 1u : 0u}, {&image, 1});
}

VkVideoBeginCodingInfoKHR coding_scope(const CodecSession& session) {
    VkVideoBeginCodingInfoKHR scope{};
    scope.sType = VK_STRUCTURE_TYPE_VIDEO_BEGIN_CODING_INFO_KHR;
    scope.videoSession = session.resources().video_session;
    scope.videoSessionParameters = session.resources().parameters;
    return scope;
}

void end_coding(const DeviceCommands& vk, VkCommandBuffer command_buffer) {
    VkVideoEndCodingInfoKHR end{};
    end.sType = VK_STRUCTURE_TYPE_VIDEO_END_CODING_INFO_KHR;
    vk.cmd_end_video_coding(command_buffer, &end);
}

// Waiting here is what allows the next step to record the same command buffer again, and the host
// to read or overwrite the buffers. An error from ending the command buffer returns before
// anything is submitted.
Status<VulkanDecodeError> end_and_submit(CodecSession& session) {
    const VulkanDevice& device = session.device();
    const SessionResources& r = session.resources();
    const VkResult result = device.commands().end_command_buffer(r.command_buffer);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkEndCommandBuffer", result));
    return submit_and_wait(device, r.fence, r.command_buffer);
}

// The decode of one picture into the layer of its setup slot, which is also the output.
Status<VulkanDecodeError> record_picture(CodecSession& session, std::uint32_t setup_slot, VkDeviceSize bitstream_size,
                                         const CodecChains& chains) {
    // This comes before the recording begins because the reset records and submits the same
    // command buffer; any later it would break into the decode's own recording.
    if (auto reset = reset_coding_once(session); !reset) return reset;
    const DeviceCommands& vk = session.device().commands();
    const SessionResources& r = session.resources();
    if (auto begun = begin_one_time(vk, r.command_buffer); !begun) return begun;

    // The host's bitstream before the decode reads it; the layer's earlier use before the decode
    // writes it. The layer stays in the DPB layout: as the setup picture it must be there.
    const VkBufferMemoryBarrier2 bitstream =
        buffer_barrier(r.bitstream.buffer, bitstream_size,
                       {VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_WRITE_BIT, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                        kMemoryReadWrite});
    barrier(vk, r.command_buffer,
            image_barrier(r.dpb.image, setup_slot, 1,
                          {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, kMemoryReadWrite, VK_PIPELINE_STAGE_2_VIDEO_DECODE_BIT_KHR,
                           VK_ACCESS_2_VIDEO_DECODE_READ_BIT_KHR | VK_ACCESS_2_VIDEO_DECODE_WRITE_BIT_KHR},
                          VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR, VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR),
            &bitstream);

    // Resources first, then the slots that point at them (no reallocation after).
    std::vector<VkVideoPictureResourceInfoKHR> resources;
    // With references in slots 0 and 2 and the setup in slot 1, resources holds layers 0, 2, 1 and
    // the scope's slots hold 0, 2, -1. The extra place is for the setup picture; each slot keeps
    // the address of its resource, which a growing vector would move.
    resources.reserve(chains.references.size() + 1);
    for (const auto& [slot, info] : chains.references) resources.push_back(picture_resource(session, slot));
    resources.push_back(picture_resource(session, setup_slot));
    std::vector<VkVideoReferenceSlotInfoKHR> slots;
    slots.reserve(chains.references.size() + 1);
    for (std::size_t i = 0; i < chains.references.size(); ++i) {
        VkVideoReferenceSlotInfoKHR slot{};
        slot.sType = VK_STRUCTURE_TYPE_VIDEO_REFERENCE_SLOT_INFO_KHR;
        slot.pNext = chains.references[i].second;
        slot.slotIndex = static_cast<std::int32_t>(chains.references[i].first);
        slot.pPictureResource = &resources[i];
        slots.push_back(slot);
    }
    VkVideoReferenceSlotInfoKHR setup{};
    setup.sType = VK_STRUCTURE_TYPE_VIDEO_REFERENCE_SLOT_INFO_KHR;
    setup.pNext = chains.setup_slot_info;
    setup.slotIndex = static_cast<std::int32_t>(setup_slot);
    setup.pPictureResource = &resources.back();
    // The scope binds the references and the setup picture, whose slot the decode activates.
    VkVideoReferenceSlotInfoKHR activating = setup;
    // Index -1 says the picture is bound but not yet tied to an active slot; the real number here
    // would claim that the slot already holds this picture. The decode's setup slot, which keeps
    // the real index, makes the tie.
    activating.slotIndex = -1;
    slots.push_back(activating);

    VkVideoBeginCodingInfoKHR scope = coding_scope(session);
    scope.referenceSlotCount = static_cast<std::uint32_t>(slots.size());
    scope.pReferenceSlots = slots.data();
    vk.cmd_begin_video_coding(r.command_buffer, &scope);

    VkVideoDecodeInfoKHR decode{};
    decode.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_INFO_KHR;
    decode.pNext = chains.picture_info;
    decode.flags = 0;
    decode.srcBuffer = r.bitstream.buffer;
    decode.srcBufferOffset = 0;
    decode.srcBufferRange = bitstream_size;
    // Destination and setup slot name the same resource, so the picture is written once and serves
    // both as output and as a later reference. This relies on the device mode in which output and
    // DPB coincide.
    decode.dstPictureResource = resources.back();
    decode.pSetupReferenceSlot = &setup;
    // One less than the scope's count: the setup entry sits last in slots, so the entries before
    // it are exactly the references, 2 of 3 in the example above. Without references the count is
    // 0 and the array is not read.
    decode.referenceSlotCount = static_cast<std::uint32_t>(chains.references.size());
    decode.pReferenceSlots = slots.data();
    vk.cmd_decode_video(r.command_buffer, &decode);
    end_coding(vk, r.command_buffer);

    // Makes the decoded layer visible to whatever is submitted next, be it a decode that refers to
    // it or the readback copy. Old and new layout are equal, so only the accesses are ordered.
    barrier(vk, r.command_buffer,
            image_barrier(r.dpb.image, setup_slot, 1,
                          {VK_PIPELINE_STAGE_2_VIDEO_DECODE_BIT_KHR, VK_ACCESS_2_VIDEO_DECODE_WRITE_BIT_KHR,
                           VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, kMemoryReadWrite},
                          VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR, VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR),
            nullptr);
    return end_and_submit(session);
}

// Both entries take the one count, as for a frame whose two fields are not told apart; this agrees
// with the progressive layout in the decode profile.
StdVideoDecodeH264ReferenceInfo h264_reference_info(std::uint16_t frame_num, std::int32_t picture_order_count) {
    StdVideoDecodeH264ReferenceInfo info{};
    info.FrameNum = frame_num;
    info.PicOrderCnt[0] = picture_order_count;
    info.PicOrderCnt[1] = picture_order_count;
    return info;
}

// The two planes of the picture in `layer` (in the transfer source layout) into the readback buffer.
void record_plane_copy(const CodecSession& session, VkCommandBuffer command_buffer, std::uint32_t layer) {
    const SessionResources& r = session.resources();
    // The rounding must match that in record_readback_copy, which reads the buffer by these sizes.
    // A 5x3 picture is copied as 6x4: 24 luma bytes at offset 0, then 3x2 chroma pairs, 12 bytes,
    // at offset 24. Row length and image height stay zero, which packs the rows without gaps.
    const std::uint32_t width = even_size(session.shape().coded_width);
    const std::uint32_t height = even_size(session.shape().coded_height);
    std::array<VkBufferImageCopy, 2> planes{};
    planes[0].bufferOffset = 0;
    planes[0].imageSubresource = {VK_IMAGE_ASPECT_PLANE_0_BIT, 0, layer, 1};
    planes[0].imageExtent = {width, height, 1};
    planes[1].bufferOffset = VkDeviceSize{width} * height;
    planes[1].imageSubresource = {VK_IMAGE_ASPECT_PLANE_1_BIT, 0, layer, 1};
    planes[1].imageExtent = {width / 2, height / 2, 1};
    session.device().commands().cmd_copy_image_to_buffer(command_buffer, r.dpb.image,
                                                         VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, r.readback.buffer,
                                                         static_cast<std::uint32_t>(planes.size()), planes.data());
}

// The copy's writes made available to the host, which reads them once the fence is signalled.
VkBufferMemoryBarrier2 readback_to_host(const SessionResources& r) {
    // A signalled fence does not by itself make device writes visible to host reads; this barrier
    // does, together with the invalidation of memory that is not coherent.
    return buffer_barrier(r.readback.buffer, VK_WHOLE_SIZE,
                          {VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_2_HOST_BIT,
                           VK_ACCESS_2_HOST_READ_BIT});
}

Status<VulkanDecodeError> end_recording(const DeviceCommands& vk, VkCommandBuffer command_buffer) {
    const VkResult result = vk.end_command_buffer(command_buffer);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkEndCommandBuffer", result));
    return {};
}

// The copy on a family other than the decode family: the decode queue releases the layer to the
// copy family, which acquires it, copies it and releases it back; the decode queue then acquires
// it again in the DPB layout. Three submissions, each after the one before through a semaphore.
Status<VulkanDecodeError> copy_on_copy_family(CodecSession& session, std::uint32_t layer) {
    const VulkanDevice& device = session.device();
    const DeviceCommands& vk = device.commands();
    const SessionResources& r = session.resources();
    const CopyLane& lane = r.copy_lane;
    const std::uint32_t decode = device.queue_family();
    const std::uint32_t copy = device.copy_family();
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, layer, 1};
    // Release and acquire are two halves of one ownership transfer and have to name the same
    // range, layouts and families. Building both from one lambda keeps them equal; the layout
    // change happens once for the pair.
    const auto there = [&](Handoff half) {
        return image_handoff(half, r.dpb.image, range, VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR,
                             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, decode, copy);
    };
    const auto back = [&](Handoff half) {
        return image_handoff(half, r.dpb.image, range, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR, copy, decode);
    };
    // All three recordings come before any submission, so a failure on the way returns with the
    // layer still owned by the decode family and in the DPB layout.
    if (auto begun = begin_one_time(vk, r.command_buffer); !begun) return begun;
    barrier(vk, r.command_buffer, there(Handoff::Release), nullptr);
    if (auto ended = end_recording(vk, r.command_buffer); !ended) return ended;
    if (auto begun = begin_one_time(vk, lane.copy); !begun) return begun;
    barrier(vk, lane.copy, there(Handoff::Acquire), nullptr);
    record_plane_copy(session, lane.copy, layer);
    const VkBufferMemoryBarrier2 to_host = readback_to_host(r);
    barrier(vk, lane.copy, back(Handoff::Release), &to_host);
    if (auto ended = end_recording(vk, lane.copy); !ended) return ended;
    if (auto begun = begin_one_time(vk, lane.video_after); !begun) return begun;
    barrier(vk, lane.video_after, back(Handoff::Acquire), nullptr);
    if (auto ended = end_recording(vk, lane.video_after); !ended) return ended;
    // The decode queue appears twice: the acquire has to run on the family that gets the layer
    // back, and until it has, no decode may touch the layer.
    const ChainedSubmission steps[] = {
        {device.queue(), r.command_buffer}, {device.copy_queue(), lane.copy}, {device.queue(), lane.video_after}};
    const VkSemaphore links[] = {lane.to_copy, lane.to_video};
    if (auto done = submit_chain_and_wait(vk, device.handle(), steps, links, r.fence); !done) return Err(done.error());
    return {};
}

}  // namespace

// A new video session is uninitialized until a reset has run in it, so record_picture calls this
// each time and the flag makes later calls return at once.
Status<VulkanDecodeError> reset_coding_once(CodecSession& session) {
    if (session.reset_done()) return {};
    const DeviceCommands& vk = session.device().commands();
    const SessionResources& r = session.resources();
    if (auto begun = begin_one_time(vk, r.command_buffer); !begun) return begun;
    const VkVideoBeginCodingInfoKHR scope = coding_scope(session);
    vk.cmd_begin_video_coding(r.command_buffer, &scope);
    VkVideoCodingControlInfoKHR control{};
    control.sType = VK_STRUCTURE_TYPE_VIDEO_CODING_CONTROL_INFO_KHR;
    control.flags = VK_VIDEO_CODING_CONTROL_RESET_BIT_KHR;
    vk.cmd_control_video_coding(r.command_buffer, &control);
    end_coding(vk, r.command_buffer);
    if (auto submitted = end_and_submit(session); !submitted) return submitted;
    // Set only after success: a failed submission leaves the flag clear, and the next decode tries
    // the reset again.
    session.set_reset_done();
    return {};
}

Status<VulkanDecodeError> record_and_submit_h264_decode(CodecSession& session, const H264DecodeRequest& request) {
    const std::size_t count = request.references.size();
    // Both vectors get their full size now and do not grow, so the element addresses stored below
    // stay good. chains.references may grow, since only the pointers held in it are used.
    std::vector<StdVideoDecodeH264ReferenceInfo> std_references(count);
    std::vector<VkVideoDecodeH264DpbSlotInfoKHR> slot_infos(count);
    CodecChains chains;
    for (std::size_t i = 0; i < count; ++i) {
        const H264DecodeReference& reference = request.references[i];
        std_references[i] = h264_reference_info(reference.frame_num, reference.picture_order_count);
        slot_infos[i] = VkVideoDecodeH264DpbSlotInfoKHR{};
        slot_infos[i].sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_DPB_SLOT_INFO_KHR;
        slot_infos[i].pStdReferenceInfo = &std_references[i];
        chains.references.emplace_back(reference.slot, &slot_infos[i]);
    }
    const StdVideoDecodeH264ReferenceInfo setup_reference =
        h264_reference_info(request.picture.frame_num, request.picture.PicOrderCnt[0]);
    VkVideoDecodeH264DpbSlotInfoKHR setup_info{};
    setup_info.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_DPB_SLOT_INFO_KHR;
    setup_info.pStdReferenceInfo = &setup_reference;
    chains.setup_slot_info = &setup_info;

    // The picture is passed as one slice starting at the first byte of the bitstream buffer. The
    // offset needs a named local because Vulkan takes it as an array by pointer.
    const std::uint32_t slice_offset = 0;
    VkVideoDecodeH264PictureInfoKHR picture{};
    picture.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PICTURE_INFO_KHR;
    picture.pStdPictureInfo = &request.picture;
    picture.sliceCount = 1;
    picture.pSliceOffsets = &slice_offset;
    chains.picture_info = &picture;
    return record_picture(session, request.setup_slot, request.bitstream_size, chains);
}

// No references are added to the chains, so the decode gets a reference count of zero and the
// scope binds just the setup picture: this path fits pictures that predict from no other.
Status<VulkanDecodeError> record_and_submit_hevc_decode(CodecSession& session, const HevcDecodeRequest& request) {
    StdVideoDecodeH265ReferenceInfo setup_reference{};
    setup_reference.flags.unused_for_reference = 0;
    setup_reference.PicOrderCntVal = request.picture.PicOrderCntVal;
    VkVideoDecodeH265DpbSlotInfoKHR setup_info{};
    setup_info.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_DPB_SLOT_INFO_KHR;
    setup_info.pStdReferenceInfo = &setup_reference;

    const std::uint32_t segment_offset = 0;
    // The header takes the Std picture info through a pointer to non-const: a copy of our own.
    StdVideoDecodeH265PictureInfo std_picture = request.picture;
    VkVideoDecodeH265PictureInfoKHR picture{};
    picture.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_PICTURE_INFO_KHR;
    picture.pStdPictureInfo = &std_picture;
    picture.sliceSegmentCount = 1;
    picture.pSliceSegmentOffsets = &segment_offset;
    CodecChains chains;
    chains.setup_slot_info = &setup_info;
    chains.picture_info = &picture;
    return record_picture(session, request.setup_slot, request.bitstream_size, chains);
}

// Serves shown key frames alone: the frame type, the flags such a frame implies and the refresh
// mask are fixed, while the coding tools come from the header. The result points into `records`,
// which must outlive its use.
StdVideoDecodeAV1PictureInfo av1_key_frame_picture_info(const codec::av1::Av1FrameHeader& h,
                                                        const Av1StdPictureInfo& records) {
    // Zeroing gives each flag not set below the value 0, film grain among them, which fits the
    // null pFilmGrain and the profile's filmGrainSupport of VK_FALSE.
    StdVideoDecodeAV1PictureInfo info{};
    info.flags.error_resilient_mode = 1;  // a shown key frame
    info.flags.force_integer_mv = 1;      // an intra frame
    info.flags.disable_cdf_update = h.disable_cdf_update;
    info.flags.allow_screen_content_tools = h.allow_screen_content_tools;
    info.flags.frame_size_override_flag = h.frame_size_override_flag;
    info.flags.render_and_frame_size_different = h.render_and_frame_size_different;
    info.flags.allow_intrabc = h.allow_intrabc;
    info.flags.disable_frame_end_update_cdf = h.disable_frame_end_update_cdf;
    info.flags.reduced_tx_set = h.reduced_tx_set;
    info.flags.delta_q_present = h.delta_q_present;
    info.flags.delta_lf_present = h.delta_lf_present;
    info.flags.delta_lf_multi = h.delta_lf_multi;
    info.flags.segmentation_enabled = h.segmentation.segmentation_enabled;
    info.flags.segmentation_update_map = h.segmentation.segmentation_update_map;
    info.flags.segmentation_temporal_update = h.segmentation.segmentation_temporal_update;
    info.flags.segmentation_update_data = h.segmentation.segmentation_update_data;
    info.flags.UsesLr = h.loop_restoration.UsesLr;
    info.flags.usesChromaLr = h.loop_restoration.usesChromaLr;
    info.frame_type = STD_VIDEO_AV1_FRAME_TYPE_KEY;
    info.current_frame_id = 0;
    info.OrderHint = h.order_hint;
    info.primary_ref_frame = 7;  // PRIMARY_REF_NONE
    // One bit for each of AV1's eight reference frames: a shown key frame replaces them all.
    info.refresh_frame_flags = 0xFF;
    info.interpolation_filter = STD_VIDEO_AV1_INTERPOLATION_FILTER_EIGHTTAP;
    switch (h.TxMode) {
        case codec::av1::Av1TxMode::Only4x4: info.TxMode = STD_VIDEO_AV1_TX_MODE_ONLY_4X4; break;
        case codec::av1::Av1TxMode::Select: info.TxMode = STD_VIDEO_AV1_TX_MODE_SELECT; break;
        default: info.TxMode = STD_VIDEO_AV1_TX_MODE_LARGEST; break;
    }
    info.delta_q_res = h.delta_q_res;
    info.delta_lf_res = h.delta_lf_res;
    info.pTileInfo = &records.tile_info;
    info.pQuantization = &records.quantization;
    info.pSegmentation = &records.segmentation;
    info.pLoopFilter = &records.loop_filter;
    info.pCDEF = &records.cdef;
    info.pLoopRestoration = &records.loop_restoration;
    info.pGlobalMotion = &records.global_motion;
    info.pFilmGrain = nullptr;
    return info;
}

Status<VulkanDecodeError> record_and_submit_av1_decode(CodecSession& session, const Av1DecodeRequest& request) {
    const codec::av1::Av1FrameHeader& h = *request.header;
    StdVideoDecodeAV1ReferenceInfo setup_reference{};
    // The slot info describes the picture as a reference, so it repeats values that the picture
    // info also carries; both are taken from the same header and agree.
    setup_reference.flags.disable_frame_end_update_cdf = h.disable_frame_end_update_cdf;
    setup_reference.flags.segmentation_enabled = h.segmentation.segmentation_enabled;
    setup_reference.frame_type = STD_VIDEO_AV1_FRAME_TYPE_KEY;
    setup_reference.RefFrameSignBias = 0;
    setup_reference.OrderHint = h.order_hint;
    VkVideoDecodeAV1DpbSlotInfoKHR setup_info{};
    setup_info.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_DPB_SLOT_INFO_KHR;
    setup_info.pStdReferenceInfo = &setup_reference;

    const StdVideoDecodeAV1PictureInfo std_picture = av1_key_frame_picture_info(h, *request.records);
    VkVideoDecodeAV1PictureInfoKHR picture{};
    picture.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PICTURE_INFO_KHR;
    picture.pStdPictureInfo = &std_picture;
    // A zero would name DPB slot 0 as a reference; -1 says the reference name has none, in step
    // with the empty chains.references.
    for (std::int32_t& index : picture.referenceNameSlotIndices) index = -1;
    picture.frameHeaderOffset = 0;
    // One tile holds the whole frame. Its offset and size are pointed at within `request`, which
    // outlives the recording, and the offset counts from the start of the bitstream buffer.
    picture.tileCount = 1;
    picture.pTileOffsets = &request.tile_offset;
    picture.pTileSizes = &request.tile_size;
    CodecChains chains;
    chains.setup_slot_info = &setup_info;
    chains.picture_info = &picture;
    return record_picture(session, request.setup_slot, request.bitstream_size, chains);
}

// Returns the layer as tightly packed NV12 of the true coded size. The order is copy, wait, map,
// invalidate, read, since the host may look at the buffer only when the device is done with it.
Result<std::vector<std::uint8_t>, VulkanDecodeError> record_readback_copy(CodecSession& session, std::uint32_t layer) {
    const VulkanDevice& device = session.device();
    const DeviceCommands& vk = device.commands();
    const SessionResources& r = session.resources();
    const std::uint32_t width = session.shape().coded_width;
    const std::uint32_t height = session.shape().coded_height;
    // The copy covers whole chroma samples: an odd size is copied at the next even one (within
    // the image, which is even), which also keeps the chroma plane's buffer offset a multiple of
    // four, as a queue without graphics or compute asks. The extra column and row are dropped.
    const std::uint32_t copy_width = even_size(width);
    const std::uint32_t copy_height = even_size(height);
    if (device.copies_elsewhere()) {
        if (auto copied = copy_on_copy_family(session, layer); !copied) return Err(copied.error());
    } else {
        if (auto begun = begin_one_time(vk, r.command_buffer); !begun) return Err(begun.error());
        // Naming the DPB layout as the old one keeps the picture's content through the change; an
        // undefined old layout would allow it to be lost.
        barrier(vk, r.command_buffer,
                image_barrier(r.dpb.image, layer, 1, kAllReadWrite, VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR,
                              VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL),
                nullptr);
        record_plane_copy(session, r.command_buffer, layer);
        const VkBufferMemoryBarrier2 to_host = readback_to_host(r);
        // The layer goes back to the DPB layout even if the picture is not needed again, because
        // the next decode into it names that layout as the old one.
        barrier(vk, r.command_buffer,
                image_barrier(r.dpb.image, layer, 1, kAllReadWrite, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                              VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR),
                &to_host);
        if (auto submitted = end_and_submit(session); !submitted) return Err(submitted.error());
    }

    // Host-cached memory is read back where the driver offers it; the whole memory is mapped, so
    // that memory that is not host-coherent can be invalidated to its end whatever the device's
    // atom size.
    const auto copied = static_cast<std::size_t>(nv12_size(copy_width, copy_height));
    void* mapped = nullptr;
    VkResult result = vk.map_memory(device.handle(), r.readback.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkMapMemory (readback)", result));
    // This has to come after the mapping and before the first read; otherwise non-coherent memory
    // could show the host stale bytes.
    result = invalidate_for_host(vk, device.handle(), r.readback.memory, r.readback.memory_flags);
    if (result != VK_SUCCESS) {
        // Memory may not be mapped while it is already mapped, so leaving it so on this path would
        // make the next readback's mapping invalid.
        vk.unmap_memory(device.handle(), r.readback.memory);
        return Err(VulkanError::call_failed("vkInvalidateMappedMemoryRanges", result));
    }
    const auto* from = static_cast<const std::uint8_t*>(mapped);
    // For 5x3 the result has 27 bytes: 15 of luma and the same 12 of chroma as the copy, as chroma
    // rounds up in both.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(nv12_size(width, height)));
    // Luma rows of `width` bytes out of rows of `copy_width`; the chroma rows are already whole.
    for (std::uint32_t y = 0; y < height; ++y) {
        // For 5x3, row 1 is read at byte 6 and written at byte 5, dropping one byte; the loop ends
        // at `height`, so the fourth copied row is left out.
        std::memcpy(bytes.data() + std::size_t{y} * width, from + std::size_t{y} * copy_width, width);
    }
    const std::size_t luma = std::size_t{copy_width} * copy_height;
    // The chroma moves in one piece, for 5x3 from byte 24 to byte 15: three pairs make 6 bytes a
    // row, equal to copy_width, so there is no padding to remove.
    std::memcpy(bytes.data() + std::size_t{width} * height, from + luma, copied - luma);
    vk.unmap_memory(device.handle(), r.readback.memory);
    return bytes;
}

}  // namespace tavrinel::decoder::vulkan

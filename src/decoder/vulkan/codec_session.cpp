#include "decoder/vulkan/codec_session.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "core/fault.hpp"
#include "decoder/vulkan/std_parameters.hpp"

namespace tavrinel::decoder::vulkan {

using ::tavrinel::vulkan::kReadBackMemory;
using ::tavrinel::vulkan::create_copy_lane;
using ::tavrinel::vulkan::destroy_copy_lane;
using ::tavrinel::vulkan::bind_video_session_memory;
using ::tavrinel::vulkan::create_session_parameters;
using ::tavrinel::vulkan::H264ParameterSets;
using ::tavrinel::vulkan::H265ParameterSets;
using ::tavrinel::vulkan::create_command_pool;

namespace {

// What a stream asks of the DPB: slots for its references and the picture being decoded, and the
// references one picture may name.
struct DpbNeeds {
    std::uint32_t slots = 1;
    std::uint32_t references = 0;
};

using MakeParameters =
    std::function<Result<VkVideoSessionParametersKHR, VulkanDecodeError>(const VulkanDevice&, VkVideoSessionKHR)>;
using MakeState = std::function<CodecState(std::uint32_t dpb_slots)>;

// The coded size need only lie within the driver's extents: Vulkan asks that picture offsets be
// multiples of the picture-access granularity, not the coded size (the image is aligned instead).
Status<VulkanDecodeError> check_coded_extent(const DecodeCapabilities& caps, std::uint32_t width,
                                             std::uint32_t height) {
    const VkExtent2D& g = caps.picture_access_granularity;
    const bool fits = caps.min_coded_extent.width <= width && width <= caps.max_coded_extent.width &&
                      caps.min_coded_extent.height <= height && height <= caps.max_coded_extent.height;
    if (fits) return {};
    return Err(VulkanError::coded_extent_out_of_bounds(
        {width, height, caps.min_coded_extent.width, caps.min_coded_extent.height, caps.max_coded_extent.width,
         caps.max_coded_extent.height, g.width, g.height}));
}

// `value` rounded up to a multiple of `granule` (a granule of 0 is taken as 1); within 32 bits for
// every coded extent a driver reports.
std::uint32_t align_up(std::uint32_t value, std::uint32_t granule) {
    if (granule <= 1) return value;
    return static_cast<std::uint32_t>((std::uint64_t{value} + granule - 1) / granule * granule);
}

// The session's slots and active references within the driver's limits. A session with DPB slots
// needs at least one active reference (both or neither may be zero), so a driver that offers no
// slot or no active reference cannot take a picture into its DPB: the decoder, which always
// decodes into a DPB slot, cannot work with it.
Result<SessionShape, VulkanDecodeError> shape_for(const DecodeCapabilities& caps, std::uint32_t width,
                                                  std::uint32_t height, DpbNeeds needs) {
    if (caps.max_dpb_slots == 0 || caps.max_active_reference_pictures == 0) {
        return Err(VulkanDecodeError::dpb_output_must_coincide());
    }
    SessionShape shape;
    shape.coded_width = width;
    shape.coded_height = height;
    shape.image_width = even_size(align_up(width, caps.picture_access_granularity.width));
    shape.image_height = even_size(align_up(height, caps.picture_access_granularity.height));
    shape.dpb_slots = std::min(caps.max_dpb_slots, std::max(needs.slots, 1u));
    shape.active_references = std::clamp(needs.references, 1u, caps.max_active_reference_pictures);
    return shape;
}

Result<std::shared_ptr<CodecSession>, VulkanDecodeError> build_session(std::shared_ptr<const VulkanDevice> device,
                                                                       const DecodeProfile& profile,
                                                                       std::uint32_t width, std::uint32_t height,
                                                                       DpbNeeds needs,
                                                                       const MakeParameters& make_parameters,
                                                                       const MakeState& make_state) {
    const VulkanDevice& d = *device;
    const DeviceCommands& vk = d.commands();
    auto caps = query_video_capabilities(d.instance(), d.physical_device(), profile);
    if (!caps) return Err(caps.error());
    if (auto fits = check_coded_extent(caps.value(), width, height); !fits) return Err(fits.error());
    auto format = query_video_format(d.instance(), d.physical_device(), profile);
    if (!format) return Err(format.error());
    auto shape = shape_for(caps.value(), width, height, needs);
    if (!shape) return Err(shape.error());

    SessionResources made;
    const auto fail = [&](VulkanDecodeError error) -> Result<std::shared_ptr<CodecSession>, VulkanDecodeError> {
        destroy_resources(d, made);
        return Err(error);
    };
    auto session = create_video_session(d, profile, caps.value(), format.value(), shape.value());
    if (!session) return Err(session.error());
    made.video_session = session.value().session;
    made.session_memories = session.value().memories;

    auto parameters = make_parameters(d, made.video_session);
    if (!parameters) return fail(parameters.error());
    made.parameters = parameters.value();

    const std::uint32_t layers = shape.value().dpb_slots;
    auto image = create_image_with_memory(d, profile, format.value(), shape.value().image_width,
                                          shape.value().image_height, layers);
    if (!image) return fail(image.error());
    made.dpb = image.value();
    auto bitstream = create_buffer_with_memory(d, kBitstreamBufferSize, VK_BUFFER_USAGE_VIDEO_DECODE_SRC_BIT_KHR, &profile);
    if (!bitstream) return fail(bitstream.error());
    made.bitstream = bitstream.value();
    auto readback = create_buffer_with_memory(d, nv12_size(even_size(width), even_size(height)),
                                              VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr, kReadBackMemory);
    if (!readback) return fail(readback.error());
    made.readback = readback.value();

    auto pool = create_command_pool<VulkanDecodeError>(context_of(d), d.queue_family());
    if (!pool) return fail(pool.error());
    made.command_pool = pool.value();
    auto command_buffer = allocate_command_buffer(d, made.command_pool);
    if (!command_buffer) return fail(command_buffer.error());
    made.command_buffer = command_buffer.value();
    if (d.copies_elsewhere()) {
        auto lane = create_copy_lane(context_of(d), d.copy_family(), made.command_pool);
        if (!lane) return fail(lane.error());
        made.copy_lane = lane.value();
    }
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    const VkResult result = vk.create_fence(d.handle(), &fence, nullptr, &made.fence);
    if (result != VK_SUCCESS) {
        made.fence = VK_NULL_HANDLE;
        return fail(VulkanError::call_failed("vkCreateFence", result));
    }
    if (auto moved = submit_initial_transition(d, made.dpb.image, layers, made.command_buffer, made.fence); !moved) {
        return fail(moved.error());
    }
    const std::uint64_t alignment = std::max<std::uint64_t>(caps.value().bitstream_size_alignment, 1);
    return std::make_shared<CodecSession>(std::move(device), std::move(made), shape.value(), alignment,
                                          make_state(layers));
}

Result<VkVideoSessionParametersKHR, VulkanDecodeError> create_parameters(const VulkanDevice& device,
                                                                         VkVideoSessionKHR session,
                                                                         const void* codec_info) {
    return create_session_parameters<VulkanDecodeError>(context_of(device), session, codec_info);
}

}  // namespace

void destroy_resources(const VulkanDevice& device, SessionResources& r) {
    const DeviceCommands& vk = device.commands();
    const VkDevice d = device.handle();
    const auto destroy_buffer = [&](BufferWithMemory& b) {
        if (b.buffer != VK_NULL_HANDLE) vk.destroy_buffer(d, b.buffer, nullptr);
        if (b.memory != VK_NULL_HANDLE) vk.free_memory(d, b.memory, nullptr);
        b = BufferWithMemory{};
    };
    if (r.fence != VK_NULL_HANDLE) vk.destroy_fence(d, r.fence, nullptr);
    destroy_buffer(r.readback);
    destroy_buffer(r.bitstream);
    if (r.dpb.view != VK_NULL_HANDLE) vk.destroy_image_view(d, r.dpb.view, nullptr);
    if (r.dpb.image != VK_NULL_HANDLE) vk.destroy_image(d, r.dpb.image, nullptr);
    if (r.dpb.memory != VK_NULL_HANDLE) vk.free_memory(d, r.dpb.memory, nullptr);
    if (r.parameters != VK_NULL_HANDLE) vk.destroy_video_session_parameters(d, r.parameters, nullptr);
    for (VkDeviceMemory memory : r.session_memories) vk.free_memory(d, memory, nullptr);
    if (r.video_session != VK_NULL_HANDLE) vk.destroy_video_session(d, r.video_session, nullptr);
    destroy_copy_lane(context_of(device), r.copy_lane);
    if (r.command_pool != VK_NULL_HANDLE) vk.destroy_command_pool(d, r.command_pool, nullptr);
    r = SessionResources{};
}

CodecSession::CodecSession(std::shared_ptr<const VulkanDevice> device, SessionResources resources, SessionShape shape,
                           std::uint64_t bitstream_alignment, CodecState state)
    : device_(std::move(device)),
      resources_(std::move(resources)),
      shape_(shape),
      bitstream_alignment_(bitstream_alignment),
      state_(std::move(state)) {}

CodecSession::~CodecSession() { destroy_resources(*device_, resources_); }

void CodecSession::replace_parameters(VkVideoSessionParametersKHR parameters) {
    if (resources_.parameters != VK_NULL_HANDLE) {
        device_->commands().destroy_video_session_parameters(device_->handle(), resources_.parameters, nullptr);
    }
    resources_.parameters = parameters;
}

std::span<const std::uint32_t> CodecSession::active_references(std::span<const std::uint32_t> references) const {
    return references.first(std::min<std::size_t>(references.size(), shape_.active_references));
}

GpuFrameHandle CodecSession::gpu_frame(std::uint32_t layer) {
    TAV_CHECK(layer < shape_.dpb_slots);
    GpuFrameHandle handle;
    handle.kind = GpuFrameHandle::kPair;
    handle.pointer = reinterpret_cast<void*>(resources_.dpb.image);
    handle.word = std::uint64_t{layer} + 1;
    handle.record = shared_from_this();
    return handle;
}

Result<VideoSessionWithMemory, VulkanDecodeError> create_video_session(const VulkanDevice& device,
                                                                       const DecodeProfile& profile,
                                                                       const DecodeCapabilities& capabilities,
                                                                       const PictureFormat& format,
                                                                       const SessionShape& shape) {
    const DeviceCommands& vk = device.commands();
    const VkDevice d = device.handle();
    VideoProfileChain chain;
    profile.build(chain);
    VkVideoSessionCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_VIDEO_SESSION_CREATE_INFO_KHR;
    info.queueFamilyIndex = device.queue_family();
    info.flags = 0;
    info.pVideoProfile = &chain.info;
    info.pictureFormat = format.format;
    info.maxCodedExtent = {shape.coded_width, shape.coded_height};
    info.referencePictureFormat = format.format;
    info.maxDpbSlots = shape.dpb_slots;
    info.maxActiveReferencePictures = shape.active_references;
    info.pStdHeaderVersion = &capabilities.std_header_version;
    VideoSessionWithMemory made;
    const VkResult result = vk.create_video_session(d, &info, nullptr, &made.session);
    if (result != VK_SUCCESS) return Err(VulkanError::call_failed("vkCreateVideoSessionKHR", result));

    const auto fail = [&](VulkanDecodeError error) -> Result<VideoSessionWithMemory, VulkanDecodeError> {
        for (VkDeviceMemory memory : made.memories) vk.free_memory(d, memory, nullptr);
        vk.destroy_video_session(d, made.session, nullptr);
        return Err(error);
    };
    if (auto bound = bind_video_session_memory<VulkanDecodeError>(context_of(device), made.session, made.memories);
        !bound) {
        return fail(bound.error());
    }
    return made;
}

Dpb allocate_reference_slots(std::uint32_t layers) { return Dpb(layers); }

Result<VkVideoSessionParametersKHR, VulkanDecodeError> create_h264_parameters(const VulkanDevice& device,
                                                                              VkVideoSessionKHR session,
                                                                              const codec::h264::VulkanH264Sps& sps,
                                                                              const codec::h264::VulkanH264Pps& pps) {
    const StdVideoH264SequenceParameterSet std_sps = build_h264_sps(sps);
    const StdVideoH264PictureParameterSet std_pps = build_h264_pps(pps);
    const H264ParameterSets<VkVideoDecodeH264SessionParametersAddInfoKHR, VkVideoDecodeH264SessionParametersCreateInfoKHR>
        sets(VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_SESSION_PARAMETERS_ADD_INFO_KHR,
             VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR, &std_sps, &std_pps);
    return create_parameters(device, session, &sets.create);
}

DecodeProfile h264_decode_profile(const codec::h264::VulkanH264Sps& sps, const codec::h264::VulkanH264Pps& pps) {
    const bool main_tools = pps.entropy_coding_mode_flag || pps.weighted_pred_flag || pps.weighted_bipred_idc != 0;
    return DecodeProfile::for_h264(sps.profile_idc, main_tools, pps.transform_8x8_mode_flag);
}

Result<std::shared_ptr<CodecSession>, VulkanDecodeError> create_h264_session(
    std::shared_ptr<const VulkanDevice> device, const codec::h264::VulkanH264Sps& sps,
    const codec::h264::VulkanH264Pps& pps) {
    const MakeParameters parameters = [&](const VulkanDevice& d, VkVideoSessionKHR session) {
        return create_h264_parameters(d, session, sps, pps);
    };
    const DecodeProfile profile = h264_decode_profile(sps, pps);
    const MakeState state = [&](std::uint32_t layers) -> CodecState {
        return H264SessionState{allocate_reference_slots(layers), sps, pps, 0, 0, profile.h264_profile()};
    };
    // Progressive only: map units are macroblock rows.
    return build_session(std::move(device), profile, sps.pic_width_in_mbs * 16,
                         sps.pic_height_in_map_units * 16, {sps.max_num_ref_frames + 1, sps.max_num_ref_frames},
                         parameters, state);
}

Result<std::shared_ptr<CodecSession>, VulkanDecodeError> create_hevc_session(
    std::shared_ptr<const VulkanDevice> device, const codec::hevc::HevcSps& sps, const codec::hevc::HevcPps& pps) {
    const MakeParameters parameters = [&](const VulkanDevice& d, VkVideoSessionKHR session) {
        const HevcStdParameters std_sets(sps, pps);
        const H265ParameterSets<VkVideoDecodeH265SessionParametersAddInfoKHR, VkVideoDecodeH265SessionParametersCreateInfoKHR>
            sets(VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_SESSION_PARAMETERS_ADD_INFO_KHR,
                 VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_SESSION_PARAMETERS_CREATE_INFO_KHR, &std_sets.vps, &std_sets.sps,
                 &std_sets.pps);
        return create_parameters(d, session, &sets.create);
    };
    const MakeState state = [&](std::uint32_t layers) -> CodecState {
        return HevcSessionState{allocate_reference_slots(layers), sps, pps, sps.sps_video_parameter_set_id};
    };
    return build_session(std::move(device), DecodeProfile::for_codec(Codec::Hevc), sps.pic_width_in_luma_samples,
                         sps.pic_height_in_luma_samples,
                         {sps.sps_max_dec_pic_buffering + 1, sps.sps_max_dec_pic_buffering}, parameters, state);
}

Result<std::shared_ptr<CodecSession>, VulkanDecodeError> create_av1_session(
    std::shared_ptr<const VulkanDevice> device, const codec::av1::Av1SequenceHeader& header) {
    const MakeParameters parameters = [&](const VulkanDevice& d, VkVideoSessionKHR session) {
        const Av1StdSequence std_sequence(header);
        VkVideoDecodeAV1SessionParametersCreateInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR;
        info.pStdSequenceHeader = &std_sequence.header;
        return create_parameters(d, session, &info);
    };
    const MakeState state = [&](std::uint32_t layers) -> CodecState { return Av1SessionState{Av1Dpb(layers), header}; };
    // The frame size as coded, odd or not: the driver decodes the coded extent it is given (the
    // image is made even around it).
    const std::uint32_t width = std::uint32_t{header.max_frame_width_minus_1} + 1;
    const std::uint32_t height = std::uint32_t{header.max_frame_height_minus_1} + 1;
    // Key frames only, decoded without references: two slots at most.
    return build_session(std::move(device), DecodeProfile::for_codec(Codec::Av1), width, height, {2, 0}, parameters,
                         state);
}

}  // namespace tavrinel::decoder::vulkan

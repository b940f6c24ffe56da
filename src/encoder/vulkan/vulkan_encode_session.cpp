#include "encoder/vulkan/vulkan_encode_session.hpp"

#include <algorithm>
#include <cstring>

#include "encoder/vulkan/encode_frame.hpp"
#include "encoder/vulkan/encode_levels.hpp"
#include "encoder/vulkan/encode_session_parameters.hpp"
#include "encoder/vulkan/encode_std_parameters.hpp"
#include "encoder/time_base_frame_rate.hpp"

namespace tavrinel::encoder::vulkan {

using ::tavrinel::vulkan::kReadBackMemory;
using ::tavrinel::vulkan::create_copy_lane;
using ::tavrinel::vulkan::create_command_pool;

namespace {

constexpr std::uint64_t kBitstreamMargin = 0x10000;
constexpr VkImageUsageFlags kSourceUsage = VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
constexpr VkBufferUsageFlags kBitstreamUsage = VK_BUFFER_USAGE_VIDEO_ENCODE_DST_BIT_KHR | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

std::uint64_t nv12_size(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t luma = std::uint64_t{width} * height;
    return luma + luma / 2;
}

Status<EncodeError> check_config(const VideoEncodeConfig& config) {
    if (!encode_codec_of(config.codec) || config.input_format != PixelFormat::Nv12 || config.cpu_upload == 0) {
        return Err(EncodeError::unsupported());
    }
    if (config.width == 0 || config.height == 0 || config.time_base_den == 0 || config.keyframe_interval == 0) {
        return Err(EncodeError::invalid_input());
    }
    return {};
}

// The coded size need not be a multiple of the driver's granularity: only the pictures' offsets
// must be, and the pictures are made large enough (picture_extent).
Status<VulkanEncodeError> check_size(const EncodeCapabilities& caps, std::uint32_t width, std::uint32_t height) {
    const VkExtent2D g = caps.granularity;
    const bool fits = g.width != 0 && g.height != 0 && width >= caps.min_coded_extent.width &&
                      width <= caps.max_coded_extent.width && height >= caps.min_coded_extent.height &&
                      height <= caps.max_coded_extent.height;
    if (fits) return {};
    return Err(VulkanError::coded_extent_out_of_bounds(
        {width, height, caps.min_coded_extent.width, caps.min_coded_extent.height, caps.max_coded_extent.width,
         caps.max_coded_extent.height, g.width, g.height}));
}

// The lowest level for the size and rate within the driver's maximum; none when even that is
// too low.
std::optional<std::uint32_t> choose_level(EncodeCodec codec, const VideoEncodeConfig& config, std::uint32_t max_level) {
    const std::uint32_t fps = whole_frame_rate(frame_rate_of_time_base(config.time_base_num, config.time_base_den));
    switch (codec) {
        case EncodeCodec::H264:
            if (auto l = h264_level(config.width, config.height, fps, static_cast<StdVideoH264LevelIdc>(max_level))) return *l;
            break;
        case EncodeCodec::Hevc:
            if (auto l = h265_level(config.width, config.height, fps, static_cast<StdVideoH265LevelIdc>(max_level))) return *l;
            break;
        case EncodeCodec::Av1:
            if (auto l = av1_level(config.width, config.height, fps, static_cast<StdVideoAV1Level>(max_level))) return *l;
            break;
    }
    return std::nullopt;
}

}  // namespace

VkExtent2D picture_extent(std::uint32_t width, std::uint32_t height, VkExtent2D granularity) {
    const auto round_up = [](std::uint32_t v, std::uint32_t a) { return a <= 1 ? v : (v + a - 1) / a * a; };
    return {round_up(width, granularity.width), round_up(height, granularity.height)};
}

EncodeRateControl choose_rate_control(EncodeCodec codec, bool cbr_supported, const VideoEncodeConfig& config) {
    EncodeRateControl rc;
    if (codec != EncodeCodec::H264 || !cbr_supported || !config.rate_control) return rc;
    const RateControlOverride& o = *config.rate_control;
    rc.enabled = true;
    rc.average_bitrate = o.bitrate;
    rc.max_bitrate = o.bitrate;
    const FrameRate rate = frame_rate_of_time_base(config.time_base_num, config.time_base_den);
    rc.frame_rate_numerator = rate.numerator;
    rc.frame_rate_denominator = rate.denominator;
    if (o.kind != 0 && o.bitrate != 0) {
        const std::uint64_t ms = std::uint64_t{o.buffer_size} * 8000 / o.bitrate;
        rc.virtual_buffer_ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0xFFFFFFFFull));
    }
    return rc;
}

std::uint64_t encode_bitstream_size(std::uint32_t width, std::uint32_t height, std::uint64_t alignment) {
    const std::uint64_t size = std::uint64_t{width} * height * 3 + kBitstreamMargin;
    const std::uint64_t a = alignment == 0 ? 1 : alignment;
    return (size + a - 1) / a * a;
}

VulkanEncodeSession::VulkanEncodeSession(EncodeCodec codec)
    : codec_(codec), profile_(std::make_unique<EncodeProfile>(codec)) {}

VulkanEncodeSession::~VulkanEncodeSession() {
    if (device_) destroy_encode_resources(resources_, *device_);
    device_.reset();
    instance_.reset();
}

Result<std::unique_ptr<VulkanEncodeSession>, EncodeError> VulkanEncodeSession::open(const VideoEncodeConfig& config,
                                                                                   platform::Clock&) {
    if (auto checked = check_config(config); !checked) return Err(checked.error());
    const EncodeCodec codec = *encode_codec_of(config.codec);
    std::unique_ptr<VulkanEncodeSession> session(new VulkanEncodeSession(codec));
    const auto fail = [](const VulkanEncodeError& e) { return Err(VulkanEncodeError::to_encode_error(e)); };

    auto instance = create_encode_instance();
    if (!instance) return fail(instance.error());
    session->instance_ = instance.value();
    auto choice = select_encode_queue_family(*session->instance_, encode_operation(codec));
    if (!choice) return fail(choice.error());
    auto caps = query_encode_capabilities(*session->instance_, choice.value().physical_device, *session->profile_);
    if (!caps) return fail(caps.error());
    if (auto sized = check_size(caps.value(), config.width, config.height); !sized) return fail(sized.error());
    // HEVC codes with the block sizes the driver offers; a driver without usable ones cannot encode.
    if (codec == EncodeCodec::Hevc) {
        const auto blocks = hevc_block_sizes(caps.value().h265_ctb_sizes, caps.value().h265_transform_block_sizes);
        if (!blocks) return Err(EncodeError::unsupported());
        session->hevc_blocks_ = *blocks;
    }
    // The codec's own alignment: whole macroblocks for H.264, whole minimum coding blocks for HEVC.
    const std::uint32_t alignment = codec == EncodeCodec::H264   ? 16
                                    : codec == EncodeCodec::Hevc ? 1u << session->hevc_blocks_.log2_min_coding
                                                                 : 1;
    if (config.width % alignment != 0 || config.height % alignment != 0) return Err(EncodeError::invalid_input());
    const auto level = choose_level(codec, config, caps.value().max_level);
    if (!level) return Err(EncodeError::invalid_input());

    const std::uint32_t gop_length = caps.value().inter_allowed ? config.keyframe_interval : 1;
    session->inter_allowed_ = gop_length >= 2;
    session->dpb_slots_ = session->inter_allowed_ ? std::clamp<std::uint32_t>(caps.value().max_dpb_slots, 2, 4) : 1;
    session->h264_gop_ = H264Gop(gop_length);
    session->hevc_gop_ = HevcGop(gop_length);
    session->av1_gop_ = Av1Gop(gop_length);
    session->rate_control_ = choose_rate_control(codec, caps.value().cbr_supported, config);
    // No layer may ask for more than the driver's maximum bitrate.
    EncodeRateControl& rc = session->rate_control_;
    rc.average_bitrate = std::min(rc.average_bitrate, caps.value().max_bitrate);
    rc.max_bitrate = std::min(rc.max_bitrate, caps.value().max_bitrate);

    auto source = query_encode_format(*session->instance_, choice.value().physical_device, *session->profile_,
                                      VK_IMAGE_USAGE_VIDEO_ENCODE_SRC_BIT_KHR);
    if (!source) return fail(source.error());
    auto dpb = query_encode_format(*session->instance_, choice.value().physical_device, *session->profile_,
                                   VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR);
    if (!dpb) return fail(dpb.error());
    auto device = VulkanEncodeDevice::create(session->instance_, choice.value(), codec);
    if (!device) return fail(device.error());
    session->device_ = std::move(device).value();
    // A session's DPB slots and active references are both zero or both not: an intra-only
    // session still reconstructs into its one slot when the driver allows a reference at all.
    const bool any_reference = caps.value().max_active_references >= 1 && caps.value().max_dpb_slots >= 1;
    session->reconstructs_ = session->inter_allowed_ || any_reference;
    if (auto built = session->open_on_device(config, caps.value(), source.value(), dpb.value(),
                                             session->reconstructs_ ? 1 : 0, *level);
        !built) {
        return fail(built.error());
    }
    return session;
}

Status<VulkanEncodeError> VulkanEncodeSession::open_on_device(const VideoEncodeConfig& config,
                                                              const EncodeCapabilities& caps,
                                                              const EncodePictureFormat& source,
                                                              const EncodePictureFormat& dpb,
                                                              std::uint32_t max_active_references, std::uint32_t level) {
    const VulkanEncodeDevice& device = *device_;
    EncodeResources& r = resources_;
    width_ = config.width;
    height_ = config.height;
    VideoSessionRequest request{&caps,      width_, height_, source.format, dpb.format, reconstructs_ ? dpb_slots_ : 0,
                                max_active_references};
    if (auto made = create_video_session(device, *profile_, request, r); !made) return made;

    Result<VkVideoSessionParametersKHR, VulkanEncodeError> parameters = Err(VulkanEncodeError());
    switch (codec_) {
        case EncodeCodec::H264: {
            const H264StdParameters sets(width_, height_, inter_allowed_, static_cast<StdVideoH264LevelIdc>(level));
            parameters = create_encode_session_parameters(device, r.video_session, sets);
            break;
        }
        case EncodeCodec::Hevc: {
            const HevcStdParameters sets(width_, height_, inter_allowed_, static_cast<StdVideoH265LevelIdc>(level),
                                         hevc_blocks_);
            parameters = create_encode_session_parameters(device, r.video_session, sets);
            break;
        }
        case EncodeCodec::Av1: {
            const Av1StdParameters sets(width_, height_, inter_allowed_, static_cast<StdVideoAV1Level>(level));
            parameters = create_encode_session_parameters(device, r.video_session, sets);
            break;
        }
    }
    if (!parameters) return Err(parameters.error());
    r.session_parameters = parameters.value();
    auto bytes = read_encoded_session_parameters(device, r.session_parameters, codec_);
    if (!bytes) return Err(bytes.error());
    encoded_parameters_ = std::move(bytes).value();

    // The driver reads the source and writes the references in whole blocks of its granularity.
    const VkExtent2D input_granularity{std::max(caps.granularity.width, caps.input_granularity.width),
                                       std::max(caps.granularity.height, caps.input_granularity.height)};
    const VkExtent2D source_extent = picture_extent(width_, height_, input_granularity);
    const VkExtent2D dpb_extent = picture_extent(width_, height_, caps.granularity);
    auto source_image = create_image_with_memory(device, *profile_, source, source_extent.width, source_extent.height,
                                                 kSourceUsage, 1);
    if (!source_image) return Err(source_image.error());
    r.source_image = source_image.value().image;
    r.source_memory = source_image.value().memory;
    r.source_view = source_image.value().view;
    auto dpb_image = create_image_with_memory(device, *profile_, dpb, dpb_extent.width, dpb_extent.height,
                                              VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR, dpb_slots_);
    if (!dpb_image) return Err(dpb_image.error());
    r.dpb_image = dpb_image.value().image;
    r.dpb_memory = dpb_image.value().memory;
    r.dpb_view = dpb_image.value().view;
    auto staging = create_buffer_with_memory(device, nv12_size(width_, height_), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, nullptr);
    if (!staging) return Err(staging.error());
    r.staging_buffer = staging.value().buffer;
    r.staging_memory = staging.value().memory;
    bitstream_size_ = encode_bitstream_size(width_, height_, caps.bitstream_size_alignment);
    auto bitstream = create_buffer_with_memory(device, bitstream_size_, kBitstreamUsage, profile_.get(), kReadBackMemory);
    if (!bitstream) return Err(bitstream.error());
    r.bitstream_buffer = bitstream.value().buffer;
    r.bitstream_memory = bitstream.value().memory;
    r.bitstream_memory_flags = bitstream.value().memory_flags;

    const auto& vk = device.commands();
    auto pool = create_command_pool<VulkanEncodeError>(context_of(device), device.queue_family());
    if (!pool) return Err(pool.error());
    r.command_pool = pool.value();
    auto command_buffer = allocate_command_buffer(device, r.command_pool);
    if (!command_buffer) return Err(command_buffer.error());
    command_buffer_ = command_buffer.value();
    if (device.copies_elsewhere()) {
        auto lane = create_copy_lane(context_of(device), device.copy_family(), VK_NULL_HANDLE);
        if (!lane) return Err(lane.error());
        r.copy_lane = lane.value();
    }
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    const VkResult result = vk.create_fence(device.handle(), &fence, nullptr, &r.fence);
    if (result != VK_SUCCESS) {
        r.fence = VK_NULL_HANDLE;
        return Err(VulkanError::call_failed("vkCreateFence", result));
    }
    // Where the bitstream starts, when the driver tells, and how long it is.
    feedback_offset_ = (caps.feedback_flags & VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BUFFER_OFFSET_BIT_KHR) != 0;
    VkVideoEncodeFeedbackFlagsKHR feedback = VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BYTES_WRITTEN_BIT_KHR;
    if (feedback_offset_) feedback |= VK_VIDEO_ENCODE_FEEDBACK_BITSTREAM_BUFFER_OFFSET_BIT_KHR;
    auto query_pool = create_encode_feedback_query_pool(device, *profile_, feedback);
    if (!query_pool) return Err(query_pool.error());
    r.query_pool = query_pool.value();

    stream_info_.kind = StreamKind::Video;
    stream_info_.codec = codec_of(codec_);
    stream_info_.stream_id = 0;
    stream_info_.time_base = TimeBase{config.time_base_num, config.time_base_den};
    stream_info_.width = width_;
    stream_info_.height = height_;
    return {};
}

Status<EncodeError> VulkanEncodeSession::encode(const VideoFrame& frame) {
    if (finished_) return Err(EncodeError::closed());
    const Bytes* bytes = frame.bytes();
    if (bytes == nullptr) return Err(EncodeError::unsupported());
    if (frame.width != width_ || frame.height != height_) return Err(EncodeError::invalid_input());
    const std::uint64_t size = nv12_size(width_, height_);
    if (bytes->size() < size) return Err(EncodeError::invalid_input());

    const auto& vk = device_->commands();
    void* mapped = nullptr;
    const VkResult result = vk.map_memory(device_->handle(), resources_.staging_memory, 0, size, 0, &mapped);
    if (result != VK_SUCCESS) return Err(EncodeError::backend_failure().with_cause(result, "vkMapMemory"));
    std::memcpy(mapped, bytes->data(), size);
    vk.unmap_memory(device_->handle(), resources_.staging_memory);

    FrameTarget target{device_.get(),   &resources_,        command_buffer_,
                       width_,          height_,            bitstream_size_,
                       dpb_slots_,      reconstructs_,      !first_frame_done_,
                       !inter_allowed_ || !first_frame_done_, &rate_control_, feedback_offset_};
    Result<std::vector<std::uint8_t>, VulkanEncodeError> encoded = Err(VulkanEncodeError());
    bool key = false;
    // A frame that fails is not taken: the GOP stays where it was, so that the next frame is
    // numbered and referenced as if this one never came (the slot it set up is set up again; the
    // reference slot is another one, as inter coding keeps at least two).
    const H264Gop h264_gop = h264_gop_;
    const HevcGop hevc_gop = hevc_gop_;
    const Av1Gop av1_gop = av1_gop_;
    switch (codec_) {
        case EncodeCodec::H264: {
            const H264Frame f = h264_gop_.next_frame(dpb_slots_);
            key = f.is_idr;
            encoded = encode_h264_frame(target, f);
            break;
        }
        case EncodeCodec::Hevc: {
            const HevcFrame f = hevc_gop_.next_frame(dpb_slots_);
            key = f.is_idr;
            encoded = encode_hevc_frame(target, f);
            break;
        }
        case EncodeCodec::Av1: {
            const Av1Frame f = av1_gop_.next_frame(dpb_slots_);
            key = f.is_key;
            encoded = encode_av1_frame(target, f);
            break;
        }
    }
    if (!encoded) {
        h264_gop_ = h264_gop;
        hevc_gop_ = hevc_gop;
        av1_gop_ = av1_gop;
        return Err(VulkanEncodeError::to_encode_error(encoded.error()));
    }
    first_frame_done_ = true;

    std::vector<std::uint8_t> payload;
    payload.reserve(encoded_parameters_.size() + encoded.value().size());
    payload.insert(payload.end(), encoded_parameters_.begin(), encoded_parameters_.end());
    payload.insert(payload.end(), encoded.value().begin(), encoded.value().end());
    MediaPacket packet;
    packet.payload = Bytes::adopt(std::move(payload));
    packet.pts = frame.pts;
    packet.dts = frame.pts;
    packet.duration = frame.duration;
    packet.stream_id = stream_info_.stream_id;
    packet.keyframe = key;
    packets_.push(std::move(packet));
    return {};
}

Result<VulkanTestFrame, EncodeError> encode_vulkan_test_frame() {
    const auto fail = [](const VulkanEncodeError& e) { return Err(VulkanEncodeError::to_encode_error(e)); };
    VkExtent2D size{};
    {
        auto instance = create_encode_instance();
        if (!instance) return fail(instance.error());
        auto choice = select_encode_queue_family(*instance.value(), VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR);
        if (!choice) return fail(choice.error());
        const EncodeProfile profile(EncodeCodec::H264);
        auto caps = query_encode_capabilities(*instance.value(), choice.value().physical_device, profile);
        if (!caps) return fail(caps.error());
        size = caps.value().min_coded_extent;
    }
    if (size.width == 0 || size.height == 0) {
        return fail(VulkanEncodeError::min_extent_not_aligned(size.width, size.height));
    }
    VideoEncodeConfig config;
    config.codec = Codec::H264;
    config.width = size.width;
    config.height = size.height;
    config.time_base_num = 1;
    config.time_base_den = 30;
    config.keyframe_interval = 1;
    config.cpu_upload = 1;
    auto session = VulkanEncodeSession::open(config);
    if (!session) return Err(session.error());
    VideoFrame gray;
    gray.width = size.width;
    gray.height = size.height;
    gray.storage = Bytes::adopt(std::vector<std::uint8_t>(nv12_size(size.width, size.height), 128));
    if (auto encoded = session.value()->encode(gray); !encoded) return Err(encoded.error());
    auto packet = session.value()->poll_packet().value();
    if (!packet) return Err(EncodeError::backend_failure());
    const auto span = packet->payload.span();
    return VulkanTestFrame{std::vector<std::uint8_t>(span.begin(), span.end()), size.width, size.height};
}

Status<EncodeError> VulkanEncodeSession::finish() {
    finished_ = true;
    return {};
}

}  // namespace tavrinel::encoder::vulkan

/*
 * Sets up the decoder, owns its current codec session and passes decoded pictures to the host.
 * open() selects a queue family, creates the device and, if the configuration holds complete
 * parameter sets, makes the first session. decode_packet() then branches on the codec fixed at
 * opening; output() turns a decoded DPB slot into a frame at the back of output_, and poll_frame()
 * takes frames from the front. A picture handed out on the GPU keeps its slot marked as
 * outstanding until release_frame() clears the mark, which also works after its session has been
 * replaced.
 */
#include "decoder/vulkan/vulkan_decoder.hpp"

#include <algorithm>

#include "codec/av1/av1_sequence_header.hpp"
#include "codec/h264/vulkan_h264_slice_header.hpp"
#include "codec/hevc/hevc_slice_header.hpp"
#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/decode_recording.hpp"
#include "vulkan/vulkan_instance.hpp"

namespace tavrinel::decoder::vulkan {

using ::tavrinel::vulkan::open_vulkan_instance;

namespace {

// The default stands for H.264. open() turns unknown codecs away before calling this.
VkVideoCodecOperationFlagBitsKHR operation_of(Codec codec) {
    switch (codec) {
        case Codec::Hevc: return VK_VIDEO_CODEC_OPERATION_DECODE_H265_BIT_KHR;
        case Codec::Av1: return VK_VIDEO_CODEC_OPERATION_DECODE_AV1_BIT_KHR;
        default: return VK_VIDEO_CODEC_OPERATION_DECODE_H264_BIT_KHR;
    }
}

}  // namespace

// A PPS names the SPS it belongs to: the session's pair must agree.
Status<DecodeError> parameter_sets_agree(const codec::h264::VulkanH264Sps& sps, const codec::h264::VulkanH264Pps& pps) {
    // A PPS naming SPS 1 beside an SPS with id 0 is refused. from_vulkan reduces the error to
    // InvalidInput, so the id does not reach the caller.
    if (pps.seq_parameter_set_id == sps.seq_parameter_set_id) return {};
    return Err(from_vulkan(VulkanDecodeError::no_active_parameter_sets(pps.seq_parameter_set_id)));
}

Status<DecodeError> parameter_sets_agree(const codec::hevc::HevcSps& sps, const codec::hevc::HevcPps& pps) {
    if (pps.pps_seq_parameter_set_id == sps.sps_seq_parameter_set_id) return {};
    return Err(from_vulkan(VulkanDecodeError::no_active_parameter_sets(pps.pps_seq_parameter_set_id)));
}

Result<std::unique_ptr<VulkanDecoder>, DecodeError> VulkanDecoder::open(const VideoDecodeConfig& config,
                                                                        std::string_view loader_name) {
    // The later switches rely on this check, because their defaults differ: operation_of() falls
    // back to H.264, while the session switch below falls back to AV1.
    const bool known = config.codec == Codec::H264 || config.codec == Codec::Hevc || config.codec == Codec::Av1;
    if (!known || config.reserved) return Err(DecodeError::unsupported());
    auto instance = open_vulkan_instance(loader_name, kDecoderApplicationName);
    if (!instance) return Err(from_vulkan(instance.error()));
    // Pictures read back are copied on the decode queue, or on a copy queue when it takes none.
    const DecodeQueueNeeds needs = config.cpu_output ? DecodeQueueNeeds::DecodeAndCopy : DecodeQueueNeeds::DecodeOnly;
    auto choice = select_decode_queue_family(*instance.value(), operation_of(config.codec), needs);
    if (!choice) return Err(from_vulkan(choice.error()));
    auto device = VulkanDevice::create(instance.value(), choice.value(), decode_extension(config.codec));
    if (!device) return Err(from_vulkan(device.error()));

    // The constructor is private, so std::make_unique cannot reach it. From here on, an early
    // return destroys the partly filled decoder.
    std::unique_ptr<VulkanDecoder> decoder(new VulkanDecoder());
    decoder->device_ = std::move(device.value());
    decoder->stream_info_.kind = StreamKind::Video;
    decoder->stream_info_.codec = config.codec;
    decoder->stream_info_.stream_id = 0;
    decoder->stream_info_.time_base = config.time_base;
    decoder->stream_info_.width = config.width;
    decoder->stream_info_.height = config.height;
    decoder->stream_info_.codec_config = config.codec_config;
    decoder->readback_ = config.cpu_output;
    decoder->codec_ = config.codec;

    const std::span<const std::uint8_t> sets = config.codec_config.span();
    switch (config.codec) {
        case Codec::H264: {
            // Either set may be absent. A lone one is kept as pending until its partner turns up;
            // with neither, the decoder opens without a session.
            auto [sps, pps] = codec::h264::h264_parameter_sets_from_config(sets);
            if (sps && pps) {
                if (auto made = decoder->make_h264_session(*sps, *pps); !made) return Err(made.error());
            } else {
                decoder->pending_h264_sps_ = sps;
                decoder->pending_h264_pps_ = pps;
            }
            break;
        }
        case Codec::Hevc: {
            auto [sps, pps] = codec::hevc::hevc_parameter_sets_from_config(sets);
            if (sps && pps) {
                if (auto made = decoder->make_hevc_session(*sps, *pps); !made) return Err(made.error());
            } else {
                decoder->pending_hevc_sps_ = sps;
                decoder->pending_hevc_pps_ = pps;
            }
            break;
        }
        default:
            // AV1 needs one header rather than a pair, so nothing is kept as pending when it is
            // absent. No earlier session can exist here, so session_ is assigned without going
            // through replace_session().
            if (auto header = codec::av1::av1_sequence_header_from_config(sets)) {
                auto made = create_av1_session(decoder->device_, *header);
                if (!made) return Err(from_vulkan(made.error()));
                decoder->session_ = std::move(made.value());
            }
            break;
    }
    return decoder;
}

// An empty optional means that no picture is waiting, which is not an error. closed_ is not looked
// at, so polling goes on working after flush().
Result<std::optional<VideoFrame>, DecodeError> VulkanDecoder::poll_frame() {
    std::optional<VideoFrame> frame;
    if (!output_.empty()) {
        frame.emplace(std::move(output_.front()));
        output_.pop_front();
    }
    return frame;
}

Status<DecodeError> VulkanDecoder::flush() {
    closed_ = true;
    return {};
}

Status<DecodeError> VulkanDecoder::decode_packet(const MediaPacket& packet) {
    if (closed_) return Err(DecodeError::closed());
    switch (codec_) {
        case Codec::Hevc: return decode_hevc(packet.payload.span());
        case Codec::Av1: return decode_av1(packet.payload.span());
        default: return decode_h264(packet.payload.span());
    }
}

Status<DecodeError> VulkanDecoder::release_frame(const VideoFrame& frame) {
    // A frame without a GPU handle, a handle of another kind and an image that belongs to no known
    // session all leave the owner null and are refused together.
    const GpuFrameHandle* gpu = frame.gpu();
    // The frame holds its session, so the session found lives through the call.
    CodecSession* owner = gpu != nullptr && gpu->kind == GpuFrameHandle::kPair ? session_of(gpu->pointer) : nullptr;
    // The handle's word is the slot plus one, and 0 stands for no slot. With 8 slots, the words 1
    // to 8 give slots 0 to 7, and 9 is refused. The range is checked before the subtraction, so
    // the slot is a valid index below.
    if (owner == nullptr || gpu->word == 0 || gpu->word > owner->shape().dpb_slots) {
        return Err(DecodeError::invalid_input());
    }
    const auto slot = static_cast<std::uint32_t>(gpu->word - 1);
    // A slot that is not marked as outstanding is refused, as when the same frame is given back
    // twice in a row.
    const bool held = std::visit([&](const auto& state) { return state.dpb.outstanding(slot); }, owner->state());
    if (!held) return Err(DecodeError::invalid_input());
    return set_outstanding(*owner, slot, false);
}

// The session state is a variant with one type per codec. The generic lambda is compiled for each
// of them, and the overloads of from_vulkan accept the error type of either slot table.
Status<DecodeError> VulkanDecoder::set_outstanding(CodecSession& session, std::uint32_t slot, bool outstanding) {
    return std::visit(
        [&](auto& state) -> Status<DecodeError> {
            if (auto set = state.dpb.set_outstanding(slot, outstanding); !set) return Err(from_vulkan(set.error()));
            return {};
        },
        session.state());
}

void VulkanDecoder::replace_session(std::shared_ptr<CodecSession> session) {
    // Expired entries are dropped first, so the list does not grow with every change of parameter
    // sets. The pointers are weak: being remembered here does not keep a session alive, the frames
    // handed out do.
    std::erase_if(replaced_sessions_, [](const std::weak_ptr<CodecSession>& s) { return s.expired(); });
    // Only pictures handed out share the session with the decoder.
    if (session_ != nullptr && session_.use_count() > 1) replaced_sessions_.push_back(session_);
    // If nothing else shares the old session, this assignment destroys it.
    session_ = std::move(session);
}

CodecSession* VulkanDecoder::session_of(const void* image) const {
    // The frame carries the image handle as a plain pointer, so the session's handle is cast to
    // the same form. The two are compared by value and not dereferenced.
    const auto owns = [&](const CodecSession& s) { return reinterpret_cast<const void*>(s.resources().dpb.image) == image; };
    if (session_ != nullptr && owns(*session_)) return session_.get();
    for (const std::weak_ptr<CodecSession>& replaced : replaced_sessions_) {
        // The lock ends with this pass of the loop, so the raw pointer returned does not keep the
        // session alive; the caller needs another owner for that.
        const std::shared_ptr<CodecSession> s = replaced.lock();
        if (s != nullptr && owns(*s)) return s.get();
    }
    return nullptr;
}

// The old session is replaced last. If the sets disagree or the new session cannot be created, the
// decoder keeps the session it had.
Status<DecodeError> VulkanDecoder::make_h264_session(const codec::h264::VulkanH264Sps& sps,
                                                     const codec::h264::VulkanH264Pps& pps) {
    if (auto agree = parameter_sets_agree(sps, pps); !agree) return agree;
    auto made = create_h264_session(device_, sps, pps);
    if (!made) return Err(from_vulkan(made.error()));
    replace_session(std::move(made.value()));
    return {};
}

Status<DecodeError> VulkanDecoder::make_hevc_session(const codec::hevc::HevcSps& sps, const codec::hevc::HevcPps& pps) {
    if (auto agree = parameter_sets_agree(sps, pps); !agree) return agree;
    auto made = create_hevc_session(device_, sps, pps);
    if (!made) return Err(from_vulkan(made.error()));
    replace_session(std::move(made.value()));
    return {};
}

// Needs a session and an alignment above zero, since neither is checked here. The size returned
// includes the padding: a 3-byte prefix and a 1000-byte unit at an alignment of 256 make 1003
// bytes, rounded up to 1024.
Result<VkDeviceSize, DecodeError> VulkanDecoder::upload_unit(std::span<const std::uint8_t> prefix,
                                                             std::span<const std::uint8_t> unit) {
    const std::uint64_t alignment = session_->bitstream_alignment();
    const std::uint64_t length = std::uint64_t{prefix.size()} + unit.size();
    const VkDeviceSize limit = session_->resources().bitstream.size;
    // In 64 bits: a unit is far below 2^63 bytes, so the rounding cannot wrap.
    const std::uint64_t padded = (length + alignment - 1) / alignment * alignment;
    // The padded size is what counts, because the padding is uploaded too. A unit that is too
    // large is refused before upload_ or the buffer is touched.
    if (padded > limit) return Err(DecodeError::invalid_input());
    // assign() discards the previous picture's bytes but keeps the memory, and resize() fills the
    // tail with zeros, so nothing of an earlier unit remains in the padding.
    upload_.assign(prefix.begin(), prefix.end());
    upload_.insert(upload_.end(), unit.begin(), unit.end());
    upload_.resize(padded, 0);
    auto uploaded = upload_to_memory(*device_, session_->resources().bitstream.memory, upload_);
    if (!uploaded) return Err(from_vulkan(uploaded.error()));
    return VkDeviceSize{padded};
}

Status<DecodeError> VulkanDecoder::output(std::uint32_t slot) {
    VideoFrame frame;
    frame.pts = 0;
    frame.duration = 0;
    // The size comes from the session, and so from the parameter sets, not from the width and
    // height in the configuration.
    frame.width = session_->shape().coded_width;
    frame.height = session_->shape().coded_height;
    frame.pixel_format = PixelFormat::Nv12;
    // A picture read back owns its bytes, so its slot is not marked as outstanding and the host
    // has nothing to release.
    if (readback_) {
        auto bytes = record_readback_copy(*session_, slot);
        if (!bytes) return Err(from_vulkan(bytes.error()));
        frame.storage = Bytes::adopt(std::move(bytes.value()));
    } else {
        if (slot >= session_->shape().dpb_slots) {
            return Err(from_vulkan(DpbError::slot_out_of_range(slot, session_->shape().dpb_slots)));
        }
        if (session_->resources().dpb.image == VK_NULL_HANDLE) {
            return Err(from_vulkan(
                VulkanError::call_failed("zero_copy::build_handle (null VkImage)", VK_ERROR_UNKNOWN)));
        }
        // The slot is marked before the frame is built, so no handle goes out for a slot that
        // could not be marked.
        if (auto held = set_outstanding(*session_, slot, true); !held) return held;
        frame.storage = session_->gpu_frame(slot);
    }
    // Queued last, so a failure in any step above adds no frame.
    output_.push_back(std::move(frame));
    return {};
}

}  // namespace tavrinel::decoder::vulkan

#pragma once
// The decode of one picture as it goes to the GPU: the session's one-time coding reset, the
// picture's decode into the layer of its DPB slot, and the copy of a decoded layer back into
// memory as NV12 bytes. Every routine records into the session's command buffer, submits on the
// decode queue and waits for the GPU before it returns; the copy back runs on the copy queue when
// the decode family takes no copies, the layer handed over to it and back.
//
// The decoded picture and its DPB slot coincide, so a picture is written into its layer in the
// DPB layout and stays there: the barriers around a decode only order memory.

#include <cstdint>
#include <vector>

#include "codec/av1/av1_frame_header.hpp"
#include "core/result.hpp"
#include "decoder/vulkan/av1_std_picture_info.hpp"
#include "decoder/vulkan/codec_session.hpp"
#include "decoder/vulkan/vulkan_decode_error.hpp"

namespace tavrinel::decoder::vulkan {

// A reference picture of an H.264 P picture: its slot and what the slot holds.
struct H264DecodeReference {
    std::uint32_t slot = 0;
    std::uint16_t frame_num = 0;
    std::int32_t picture_order_count = 0;
};

struct H264DecodeRequest {
    std::vector<H264DecodeReference> references;  // in list order
    StdVideoDecodeH264PictureInfo picture{};
    VkDeviceSize bitstream_size = 0;  // from offset 0 of the bitstream buffer
    std::uint32_t setup_slot = 0;     // the slot the picture is decoded into
};

// An HEVC IDR picture: no references.
struct HevcDecodeRequest {
    StdVideoDecodeH265PictureInfo picture{};
    VkDeviceSize bitstream_size = 0;
    std::uint32_t setup_slot = 0;
};

// An AV1 shown key frame of one tile: no references.
struct Av1DecodeRequest {
    const codec::av1::Av1FrameHeader* header = nullptr;
    const Av1StdPictureInfo* records = nullptr;  // its tile arrays pointed (point_tile_arrays)
    VkDeviceSize bitstream_size = 0;
    std::uint32_t setup_slot = 0;
    std::uint32_t tile_offset = 0;  // where the tile's data lies in the bitstream buffer
    std::uint32_t tile_size = 0;
};

// The coding reset a session needs before its first picture; nothing once it was submitted.
Status<VulkanDecodeError> reset_coding_once(CodecSession& session);

// Each resets the session's coding first when it was never reset, then decodes the picture.
Status<VulkanDecodeError> record_and_submit_h264_decode(CodecSession& session, const H264DecodeRequest& request);
Status<VulkanDecodeError> record_and_submit_hevc_decode(CodecSession& session, const HevcDecodeRequest& request);
Status<VulkanDecodeError> record_and_submit_av1_decode(CodecSession& session, const Av1DecodeRequest& request);

// The AV1 Std picture info of a shown key frame without references.
StdVideoDecodeAV1PictureInfo av1_key_frame_picture_info(const codec::av1::Av1FrameHeader& header,
                                                        const Av1StdPictureInfo& records);

// The picture in DPB layer `layer` at the session's coded size: the luma plane, then the
// interleaved chroma plane, width x height x 3 / 2 bytes, uncropped.
Result<std::vector<std::uint8_t>, VulkanDecodeError> record_readback_copy(CodecSession& session, std::uint32_t layer);

}  // namespace tavrinel::decoder::vulkan

// The Vulkan decoder's codec sessions and their resources (video session and memory, session
// parameters, DPB image, bitstream and readback buffers, command buffer, fence, the first layout
// transition, teardown) against the scripted video driver. H.264 and HEVC run under the
// validation layer; AV1, which this release's layer does not know, against the driver's checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/h264/nal_unit.hpp"
#include "decoder/decoded_frames.hpp"
#include "decoder/vulkan/av1_std_picture_info.hpp"
#include "decoder/vulkan/codec_session.hpp"
#include "decoder/vulkan/decode_recording.hpp"
#include "decoder/vulkan/decode_queue_selection.hpp"
#include "decoder/vulkan/scripted_vulkan.hpp"
#include "decoder/vulkan/vulkan_decoder.hpp"
#include "decoder/vulkan/vulkan_device.hpp"
#include "fakes/vulkan/driver_profiles.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

using Kind = VulkanDecodeError::Kind;
using Values = std::vector<std::uint64_t>;
using decoder::testing::poll_all;

// The session's H.264 profile is the SPS's, raised to the tools the PPS uses where a stream
// names too low a profile for them (a session below a tool decodes it undefined).
TEST(H264DecodeProfile, IsTheSpsProfileRaisedToThePpsTools) {
    // The table has one row per tool, so a broken rule shows by itself: Baseline (66) becomes Main
    // with CABAC, with weighted prediction or with bipred mode 2, and High with the 8x8 transform.
    // The 100 row uses no tool and still expects High, so the profile is raised and never lowered.
    struct Case {
        std::uint8_t profile_idc;
        bool cabac;
        bool weighted;
        std::uint32_t bipred;
        bool transform_8x8;
        StdVideoH264ProfileIdc expected;
    } const cases[] = {
        {66, false, false, 0, false, STD_VIDEO_H264_PROFILE_IDC_BASELINE},
        {66, true, false, 0, false, STD_VIDEO_H264_PROFILE_IDC_MAIN},
        {66, false, true, 0, false, STD_VIDEO_H264_PROFILE_IDC_MAIN},
        {66, false, false, 2, false, STD_VIDEO_H264_PROFILE_IDC_MAIN},
        {66, false, false, 0, true, STD_VIDEO_H264_PROFILE_IDC_HIGH},
        {77, true, false, 0, false, STD_VIDEO_H264_PROFILE_IDC_MAIN},
        {77, true, false, 0, true, STD_VIDEO_H264_PROFILE_IDC_HIGH},
        {100, false, false, 0, false, STD_VIDEO_H264_PROFILE_IDC_HIGH},
    };
    // A fresh SPS and PPS a row, so no tool carries over from the row before. Fields that the row
    // does not name keep their defaults.
    for (const Case& c : cases) {
        codec::h264::VulkanH264Sps sps;
        sps.profile_idc = c.profile_idc;
        codec::h264::VulkanH264Pps pps;
        pps.entropy_coding_mode_flag = c.cabac;
        pps.weighted_pred_flag = c.weighted;
        pps.weighted_bipred_idc = c.bipred;
        pps.transform_8x8_mode_flag = c.transform_8x8;
        // The braces turn the 8-bit profile_idc into an int for the message; streamed as it is, 66
        // would print as the character B.
        EXPECT_EQ(h264_decode_profile(sps, pps).h264_profile(), c.expected)
            << int{c.profile_idc} << c.cabac << c.weighted << c.bipred << c.transform_8x8;
    }
}

// Walks the whole chain from loader to instance, queue family and logical device for one codec.
// ASSERT macros need a void function, so a failed step is reported by EXPECT and answered with
// null; callers must assert the pointer before they use it. The instance is a local here, yet it
// outlives the return: the teardown tests see it destroyed after the device.
std::shared_ptr<const VulkanDevice> open_device(Codec codec) {
    auto loader = VulkanLoader::load();
    auto vk = VulkanInstance::create(loader.value(), kDecoderApplicationName);
    EXPECT_TRUE(vk.ok());
    if (!vk.ok()) return nullptr;
    // Asks for copies as well as decoding, since the pictures are read back. On a GPU whose decode
    // family has no copies this still succeeds, and the device then copies on another family, as
    // the test of the copy family shows.
    auto choice = select_decode_queue_family(*vk.value(), DecodeProfile::for_codec(codec).operation(),
                                             DecodeQueueNeeds::DecodeAndCopy);
    EXPECT_TRUE(choice.ok());
    if (!choice.ok()) return nullptr;
    auto device = VulkanDevice::create(vk.value(), choice.value(), decode_extension(codec));
    EXPECT_TRUE(device.ok()) << device.error().message();
    return device.ok() ? device.value() : nullptr;
}

// The size is in macroblocks of 16 x 16, so 120 x 68 means 1920 x 1088 and 20 x 15 means 320 x
// 240. Profile 66 together with the PPS below gives a Baseline session. `refs` decides the size of
// the DPB: four references lead to five slots.
codec::h264::VulkanH264Sps h264_sps(std::uint32_t width_mbs, std::uint32_t height_mbs, std::uint32_t refs) {
    codec::h264::VulkanH264Sps sps;
    sps.profile_idc = 66;
    sps.level_idc = 31;
    sps.log2_max_frame_num = 4;
    // Has to stay two to the power of log2_max_frame_num: 1 << 4 is 16. Change both together.
    sps.max_frame_num = 16;
    sps.log2_max_pic_order_cnt_lsb = 6;
    sps.max_num_ref_frames = refs;
    sps.pic_width_in_mbs = width_mbs;
    sps.pic_height_in_map_units = height_mbs;
    return sps;
}

// Sets none of the tools that would raise the session's profile above the SPS's, so tests that
// pair it with h264_sps stay at Baseline.
codec::h264::VulkanH264Pps h264_pps() {
    codec::h264::VulkanH264Pps pps;
    pps.num_ref_idx_l0_default_active = 1;
    pps.num_ref_idx_l1_default_active = 1;
    // 26 is the base that H.264 adds to pic_init_qp_minus26, so it stands for an offset of 0 in
    // the stream.
    pps.pic_init_qp = 26;
    return pps;
}

// The size is in luma samples here, not in blocks, so it must be a multiple of the smallest coding
// block, 8: 1080 is 135 blocks high, 720 is 90. `buffering` takes the part that the reference
// count has for H.264; the slot table expects 6 to give seven slots and six active references.
codec::hevc::HevcSps hevc_sps(std::uint32_t width, std::uint32_t height, std::uint32_t buffering) {
    codec::hevc::HevcSps sps;
    sps.pic_width_in_luma_samples = width;
    sps.pic_height_in_luma_samples = height;
    sps.log2_max_pic_order_cnt_lsb = 8;
    sps.sps_max_dec_pic_buffering = buffering;
    // Block sizes are log2 values, the larger ones as a difference: coding blocks run from 8 (2^3)
    // to 64 (2^(3+3)), transform blocks from 4 (2^2) to 32 (2^(2+3)). A transform block may not
    // exceed 32, so the last two values have no room to grow.
    sps.log2_min_luma_coding_block_size = 3;
    sps.log2_diff_max_min_luma_coding_block_size = 3;
    sps.log2_min_luma_transform_block_size = 2;
    sps.log2_diff_max_min_luma_transform_block_size = 3;
    sps.general_profile_idc = 1;
    // H.265 writes the level times thirty, so 93 is level 3.1.
    sps.general_level_idc = 93;
    // Not 0 on purpose of the checks: a session that dropped the id would hold 0, and the test
    // that expects vps_id 2 would fail.
    sps.sps_video_parameter_set_id = 2;
    return sps;
}

codec::hevc::HevcPps hevc_pps() {
    codec::hevc::HevcPps pps;
    pps.num_ref_idx_l0_default_active = 1;
    pps.num_ref_idx_l1_default_active = 1;
    pps.init_qp = 26;
    return pps;
}

// AV1 stores sizes less one, so 1920 becomes 1919. The subtraction is done in int, hence the
// casts, and a width or height of 0 would wrap to 65535; pass at least 1.
codec::av1::Av1SequenceHeader av1_header(std::uint16_t width, std::uint16_t height) {
    codec::av1::Av1SequenceHeader header;
    header.max_frame_width_minus_1 = static_cast<std::uint16_t>(width - 1);
    header.max_frame_height_minus_1 = static_cast<std::uint16_t>(height - 1);
    // Also stored less one: 10 means 11 bits, which hold values up to 2047. The largest size used
    // here, 1920 (stored as 1919), fits; a test with frames wider than 2048 has to raise these.
    header.frame_width_bits_minus_1 = 10;
    header.frame_height_bits_minus_1 = 10;
    // The two order hint fields belong together: seven bits of hint make sense only while
    // enable_order_hint is set.
    header.OrderHintBits = 7;
    header.enable_order_hint = true;
    return header;
}

// Keeps call order and repeats, which is what lets the tests compare whole sequences, such as two
// buffers destroyed one after the other.
std::vector<std::string> names(const std::vector<fv::RecordedCall>& calls) {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.name);
    return out;
}

// The calls after the first one named `from`.
std::vector<std::string> names_from(const std::vector<fv::RecordedCall>& calls, const std::string& from) {
    std::vector<std::string> all = names(calls);
    // The matching call itself is the first entry of the result. If no call has that name, the
    // search ends at the end and the result is empty, so a comparison with an expected sequence
    // fails instead of reading out of range.
    const auto it = std::find(all.begin(), all.end(), from);
    return std::vector<std::string>(it, all.end());
}

// A filter, not a check: the order and repeats come from `all`, while the order of `kept` has no
// effect. A call missing from `kept` is dropped silently, so an expected sequence says nothing
// about commands that the filter does not name.
std::vector<std::string> only(const std::vector<std::string>& all, const std::vector<std::string>& kept) {
    std::vector<std::string> out;
    for (const std::string& name : all) {
        if (std::find(kept.begin(), kept.end(), name) != kept.end()) out.push_back(name);
    }
    return out;
}

// The whole H.264 session at 1920 x 1088, step by step, as the driver saw it.
TEST_F(ScriptedVulkan, H264SessionIsMadeAsTheDriverReportedAndTornDownInOrder) {
    auto& driver = script({fv::video_gpu()});
    {
        // The session and the device live in this block so that their destruction is already on
        // record when the calls are read below it.
        auto device = open_device(Codec::H264);
        ASSERT_TRUE(device);
        auto session = create_h264_session(device, h264_sps(120, 68, 4), h264_pps());
        ASSERT_TRUE(session.ok()) << session.error().message();
        const CodecSession& s = *session.value();
        EXPECT_EQ(s.shape().coded_width, 1920u);
        EXPECT_EQ(s.shape().coded_height, 1088u);
        // One slot for each of the four references and one more for the picture being decoded: 4 +
        // 1 = 5. The slot table's capacity further down must be the same number, as a slot is an
        // image layer.
        EXPECT_EQ(s.shape().dpb_slots, 5u);
        EXPECT_EQ(s.shape().active_references, 4u);
        EXPECT_EQ(s.bitstream_alignment(), 256u);
        // Making the session leaves its coding reset still to be done. Vulkan requires that reset
        // before the first decode, so the state has to be carried on to whoever records it.
        EXPECT_FALSE(s.reset_done());
        EXPECT_EQ(std::get<H264SessionState>(s.state()).dpb.capacity(), 5u);
        EXPECT_EQ(s.resources().readback.size, 3133440u);  // 2,088,960 luma + 1,044,480 chroma
    }
    // Taken after the block has closed, so this one list covers creation, the first transition and
    // teardown.
    const auto calls = driver.calls();

    const auto session = driver.calls_named("vkCreateVideoSessionKHR");
    ASSERT_EQ(session.size(), 1u);
    // family 1, flags 0, NV12 picture and reference format, 1920 x 1088, 5 slots, 4 references, Std 1.0.0
    EXPECT_EQ(session[0].values, (Values{1, 0, VK_FORMAT_G8_B8R8_2PLANE_420_UNORM, VK_FORMAT_G8_B8R8_2PLANE_420_UNORM,
                                        1920, 1088, 5, 4, VK_MAKE_API_VERSION(0, 1, 0, 0)}));
    EXPECT_EQ(session[0].strings, std::vector<std::string>{"VK_STD_vulkan_video_codec_h264_decode"});
    // Entry 0 of the chains is the create info's own, entry 1 that of the profile it points to.
    // The codec's profile structure must hang from the generic one; without it the driver could
    // not tell which H.264 profile is meant.
    EXPECT_EQ(session[0].chains[1], (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR,
                                                                  VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PROFILE_INFO_KHR}));
    // Both bindings of the driver, each in its own allocation of its size.
    EXPECT_EQ(driver.calls_named("vkBindVideoSessionMemoryKHR")[0].values, (Values{0, 0, 65536, 1, 0, 4096}));
    // The four ones are room for one SPS and one PPS, and one of each added at creation. HEVC's
    // record has six, with the VPS as a third kind of set, and AV1's has one for its sequence
    // header.
    EXPECT_EQ(driver.calls_named("vkCreateVideoSessionParametersKHR")[0].values, (Values{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(driver.calls_named("vkCreateVideoSessionParametersKHR")[0].chains[0],
              (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_SESSION_PARAMETERS_CREATE_INFO_KHR,
                                            VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_SESSION_PARAMETERS_CREATE_INFO_KHR}));

    // The DPB image: the wanted create flags the driver reported (it also reported aliasing),
    // the reported tiling, DPB + decode destination + copy source, one layer per slot.
    const auto image = driver.calls_named("vkCreateImage");
    ASSERT_EQ(image.size(), 1u);
    // The create flags 0x108 are mutable format (0x8) and extended usage (0x100). The usage 0x1401
    // adds up from decode DPB (0x1000), decode destination (0x400) and transfer source (0x1). The
    // 5 is the layer count, which must match the session's slots.
    EXPECT_EQ(image[0].values, (Values{0x108, VK_IMAGE_TYPE_2D, VK_FORMAT_G8_B8R8_2PLANE_420_UNORM, 1920, 1088, 1, 1, 5,
                                      1, VK_IMAGE_TILING_OPTIMAL, 0x1401, VK_SHARING_MODE_EXCLUSIVE,
                                      VK_IMAGE_LAYOUT_UNDEFINED}));
    // An image used for video coding has to name the profile at creation, so the list must be in
    // the chain.
    EXPECT_EQ(image[0].chains[0], (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
                                                                VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR}));
    // 2D array view of all five layers, identity swizzles, colour aspect.
    EXPECT_EQ(driver.calls_named("vkCreateImageView")[0].values,
              (Values{VK_IMAGE_VIEW_TYPE_2D_ARRAY, VK_FORMAT_G8_B8R8_2PLANE_420_UNORM, 0, 0, 0, 0,
                      VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 5}));
    // The bitstream buffer names its profile; the readback buffer does not.
    const auto buffers = driver.calls_named("vkCreateBuffer");
    // The bitstream buffer is made first and the readback buffer second; the indices below, and
    // those of the allocations, rest on that order.
    ASSERT_EQ(buffers.size(), 2u);
    // 0x100000 is 1,048,576 bytes, the bitstream buffer's first size for this stream.
    EXPECT_EQ(buffers[0].values, (Values{0, 0x100000, VK_BUFFER_USAGE_VIDEO_DECODE_SRC_BIT_KHR, 0}));
    EXPECT_EQ(buffers[0].chains[0], (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
                                                                  VK_STRUCTURE_TYPE_VIDEO_PROFILE_LIST_INFO_KHR}));
    EXPECT_EQ(buffers[1].values, (Values{0, 3133440, VK_BUFFER_USAGE_TRANSFER_DST_BIT, 0}));
    EXPECT_EQ(buffers[1].chains[0], std::vector<VkStructureType>{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO});
    // Device-local memory for the image (type 0), host-visible coherent for the buffers (type 1).
    const auto allocations = driver.calls_named("vkAllocateMemory");
    // In the order they are made: two for the session's bindings, one for the image, then one for
    // each buffer. That is why the image is at index 2 and the buffers are at 3 and 4; values[1]
    // is the memory type index.
    ASSERT_EQ(allocations.size(), 5u);
    EXPECT_EQ(allocations[2].values[1], 0u);
    EXPECT_EQ(allocations[3].values[1], 1u);
    EXPECT_EQ(allocations[4].values[1], 1u);
    // 0x3 is transient (0x1) and reset of single command buffers (0x2), on queue family 1. The
    // second bit is needed because the one command buffer is reset and recorded anew for each
    // submission.
    EXPECT_EQ(driver.calls_named("vkCreateCommandPool")[0].values, (Values{0x3, 1}));
    EXPECT_EQ(driver.calls_named("vkAllocateCommandBuffers")[0].values, (Values{VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1}));
    // Flags 0 make the fence unsignalled, so a wait on it cannot return before a submission has
    // signalled it.
    EXPECT_EQ(driver.calls_named("vkCreateFence")[0].values, Values{0});

    // The first transition: one barrier per layer, undefined to DPB, in one call; one submission
    // waited for without limit.
    const auto barrier = driver.calls_named("vkCmdPipelineBarrier2");
    ASSERT_EQ(barrier.size(), 1u);
    // The record opens with four values, the first being the number of image barriers, and goes on
    // with 13 values a barrier: 4 + 5 x 13 = 69 in all.
    Values expected{5, 0, 0, 0};
    for (std::uint64_t layer = 0; layer < 5; ++layer) {
        // The old layout is undefined, which discards the contents. A new image holds nothing to
        // keep, so no earlier access needs to be made available and the source access is none.
        expected.insert(expected.end(), {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_NONE,
                                         VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                                         VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT,
                                         VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR,
                                         VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, VK_IMAGE_ASPECT_COLOR_BIT, 0,
                                         1, layer, 1});
    }
    EXPECT_EQ(barrier[0].values, expected);
    EXPECT_EQ(driver.calls_named("vkBeginCommandBuffer")[0].values, Values{VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT});
    // One submission with no waits, one command buffer and no signals, device mask 0, and a fence
    // at the end.
    EXPECT_EQ(driver.calls_named("vkQueueSubmit2")[0].values, (Values{1, 0, 1, 0, 0, 1}));
    EXPECT_EQ(driver.calls_named("vkWaitForFences")[0].values, (Values{1, VK_TRUE, 0xFFFFFFFFFFFFFFFFull}));
    // Reset and begin are in the filter though the expected list lacks them. The sequence starts
    // at the first barrier, so their absence shows that nothing was recorded a second time after
    // it.
    EXPECT_EQ(only(names_from(calls, "vkCmdPipelineBarrier2"),
                   {"vkResetCommandBuffer", "vkBeginCommandBuffer", "vkCmdPipelineBarrier2", "vkEndCommandBuffer",
                    "vkResetFences", "vkQueueSubmit2", "vkWaitForFences"}),
              (std::vector<std::string>{"vkCmdPipelineBarrier2", "vkEndCommandBuffer", "vkResetFences", "vkQueueSubmit2",
                                        "vkWaitForFences"}));

    // Teardown: the session's objects in their order, then the device, then the instance.
    EXPECT_EQ(only(names_from(calls, "vkDestroyFence"),
                   {"vkDestroyFence", "vkDestroyBuffer", "vkFreeMemory", "vkDestroyImageView", "vkDestroyImage",
                    "vkDestroyVideoSessionParametersKHR", "vkDestroyVideoSessionKHR", "vkDestroyCommandPool",
                    "vkDestroyDevice", "vkDestroyInstance"}),
              (std::vector<std::string>{"vkDestroyFence", "vkDestroyBuffer", "vkFreeMemory", "vkDestroyBuffer",
                                        "vkFreeMemory", "vkDestroyImageView", "vkDestroyImage", "vkFreeMemory",
                                        "vkDestroyVideoSessionParametersKHR", "vkFreeMemory", "vkFreeMemory",
                                        "vkDestroyVideoSessionKHR", "vkDestroyCommandPool", "vkDestroyDevice",
                                        "vkDestroyInstance"}));
}

// How many slots and references each codec's session takes of what the driver offers; the slot
// table has one entry per image layer.
TEST_F(ScriptedVulkan, DpbSlotsAndActiveReferences) {
    // The expected columns follow from the others. Slots are the stream's references plus one,
    // held to the driver's slots; references are the stream's count, held to the driver's and at
    // least one. Sixteen references under a driver with 9 slots and 8 references give min(17, 9) =
    // 9 and min(16, 8) = 8; none give 1 and 1.
    const struct {
        const char* name;
        Codec codec;
        std::uint32_t stream_refs;  // H.264 max_num_ref_frames, HEVC sps_max_dec_pic_buffering
        std::uint32_t driver_slots;
        std::uint32_t driver_refs;
        std::uint32_t slots;
        std::uint32_t refs;
    } cases[] = {
        {"H.264 four references", Codec::H264, 4, 17, 16, 5, 4},
        // A session with a slot needs an active reference as well (both or neither zero).
        {"H.264 without references", Codec::H264, 0, 17, 16, 1, 1},
        {"H.264 sixteen references: seventeen layers, seventeen entries", Codec::H264, 16, 17, 16, 17, 16},
        {"H.264 within a smaller driver", Codec::H264, 16, 9, 8, 9, 8},
        {"HEVC six pictures", Codec::Hevc, 6, 17, 16, 7, 6},
        {"HEVC within a smaller driver", Codec::Hevc, 16, 4, 2, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fv::FakePhysicalDevice device = fv::video_gpu();
        // Changes the limits of all the codecs the GPU has, so the same loop serves H.264 and HEVC
        // rows without looking up an index.
        for (fv::FakeCodecSupport& codec : device.codecs) {
            codec.max_dpb_slots = c.driver_slots;
            codec.max_active_reference_pictures = c.driver_refs;
        }
        auto& driver = script({device});
        {
            auto vk = open_device(c.codec);
            ASSERT_TRUE(vk);
            // Both branches make a 320 x 240 stream (20 x 15 macroblocks), so rows differ in their
            // references and not in their picture size.
            auto session = c.codec == Codec::H264 ? create_h264_session(vk, h264_sps(20, 15, c.stream_refs), h264_pps())
                                                  : create_hevc_session(vk, hevc_sps(320, 240, c.stream_refs), hevc_pps());
            ASSERT_TRUE(session.ok()) << session.error().message();
            EXPECT_EQ(session.value()->shape().dpb_slots, c.slots);
            EXPECT_EQ(session.value()->shape().active_references, c.refs);
            const CodecState& state = session.value()->state();
            // The session state is a variant with one alternative a codec; std::get throws if the
            // session was made for another codec, so the choice must follow c.codec.
            const Dpb& dpb = c.codec == Codec::H264 ? std::get<H264SessionState>(state).dpb
                                                    : std::get<HevcSessionState>(state).dpb;
            EXPECT_EQ(dpb.capacity(), c.slots);
            // A picture names at most the session's active references.
            const std::vector<std::uint32_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            // The list of seventeen slots is longer than any session here can take, so the cut is
            // visible in each row: sixteen are left in the largest one, a single one for the
            // stream without references.
            EXPECT_EQ(session.value()->active_references(all).size(), c.refs);
        }
        const auto created = driver.calls_named("vkCreateVideoSessionKHR");
        ASSERT_EQ(created.size(), 1u);
        // One slot count has to reach four places: the session, the slot table, the image's layers
        // and the first transition. With fewer layers a slot would have no picture; with fewer
        // barriers a layer would stay in the undefined layout and could not be decoded into.
        EXPECT_EQ(created[0].values[6], c.slots);
        EXPECT_EQ(created[0].values[7], c.refs);
        EXPECT_EQ(driver.calls_named("vkCreateImage")[0].values[7], c.slots);
        EXPECT_EQ(driver.calls_named("vkCmdPipelineBarrier2")[0].values[0], c.slots);
        // Runs after the block has destroyed the session and device, and inside the loop, so each
        // row is checked by itself and the next one starts with a new script.
        check_and_forget();
    }
}

TEST_F(ScriptedVulkan, HevcSessionCarriesOneParameterSetOfEachKind) {
    auto& driver = script({fv::video_gpu()});
    {
        auto device = open_device(Codec::Hevc);
        ASSERT_TRUE(device);
        auto session = create_hevc_session(device, hevc_sps(1280, 720, 5), hevc_pps());
        ASSERT_TRUE(session.ok()) << session.error().message();
        // The id is the one hevc_sps gives its SPS. The session keeps it because every picture
        // must name the VPS again, as decode_one_picture does.
        EXPECT_EQ(std::get<HevcSessionState>(session.value()->state()).vps_id, 2u);
    }
    const auto parameters = driver.calls_named("vkCreateVideoSessionParametersKHR");
    ASSERT_EQ(parameters.size(), 1u);
    // Six ones in place of H.264's four: room for one VPS, one SPS and one PPS, then one of each
    // added.
    EXPECT_EQ(parameters[0].values, (Values{0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(parameters[0].chains[0],
              (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_SESSION_PARAMETERS_CREATE_INFO_KHR,
                                            VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_SESSION_PARAMETERS_CREATE_INFO_KHR}));
    EXPECT_EQ(driver.calls_named("vkCreateVideoSessionKHR")[0].strings,
              std::vector<std::string>{"VK_STD_vulkan_video_codec_h265_decode"});
}

// The session was made at the stream's coded size and its DPB image at `image_width` x
// `image_height`.
void expect_session_and_image_size(const fv::ScopedFakeVulkan& driver, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t image_width, std::uint32_t image_height) {
    // The ASSERT lines below return from this helper alone, so the calling test goes on after a
    // failure. It expects exactly one session and one image on record, so call it once per script
    // and before the calls are forgotten.
    const auto session = driver.calls_named("vkCreateVideoSessionKHR");
    const auto image = driver.calls_named("vkCreateImage");
    ASSERT_EQ(session.size(), 1u);
    ASSERT_EQ(image.size(), 1u);
    // In a session's record the coded size is at 4 and 5; in an image's record the extent is at 3
    // and 4.
    EXPECT_EQ(session[0].values[4], width);
    EXPECT_EQ(session[0].values[5], height);
    EXPECT_EQ(image[0].values[3], image_width);
    EXPECT_EQ(image[0].values[4], image_height);
}

// AV1 against the driver's own checks: two slots and one active reference (never zero beside a
// slot), an odd frame size coded as it is in an even image, the sequence header in the parameters.
TEST_F(ScriptedVulkan, Av1SessionAgainstTheDriversChecks) {
    // The session wants two slots and takes what the driver has, min(2, 1) = 1 in the second row.
    // In the third row the image is rounded up to the granularity of 2, 1919 to 1920 and 1079 to
    // 1080, while the session keeps the odd size.
    const struct {
        const char* name;
        std::uint32_t driver_slots;
        std::uint16_t width, height;
        std::uint32_t slots, image_width, image_height;
    } cases[] = {
        {"two slots", 8, 1280, 720, 2, 1280, 720},
        {"a driver with one slot", 1, 1280, 720, 1, 1280, 720},
        {"an odd frame size", 8, 1919, 1079, 2, 1920, 1080},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fv::FakePhysicalDevice device = all_codecs();
        // all_codecs() lists H.264, HEVC and AV1 in this order, so index 2 is AV1.
        device.codecs[2].max_dpb_slots = c.driver_slots;
        device.codecs[2].picture_access_granularity = {2, 2};
        auto& driver = script({device});
        {
            auto vk = open_device(Codec::Av1);
            ASSERT_TRUE(vk);
            auto session = create_av1_session(vk, av1_header(c.width, c.height));
            ASSERT_TRUE(session.ok()) << session.error().message();
            EXPECT_EQ(session.value()->shape().dpb_slots, c.slots);
            // Holds in the row with a single slot too, where the slot count and the reference
            // count are both 1.
            EXPECT_EQ(session.value()->shape().active_references, 1u);
            // The shape must keep the stream's own size. Were it rounded like the image, decodes
            // and readback would cover a column and a row that the stream does not have.
            EXPECT_EQ(session.value()->shape().coded_width, c.width);
            EXPECT_EQ(session.value()->shape().coded_height, c.height);
            EXPECT_EQ(std::get<Av1SessionState>(session.value()->state()).dpb.capacity(), c.slots);
        }
        expect_session_and_image_size(driver, c.width, c.height, c.image_width, c.image_height);
        const auto created = driver.calls_named("vkCreateVideoSessionKHR");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0].strings, std::vector<std::string>{"VK_STD_vulkan_video_codec_av1_decode"});
        EXPECT_EQ(created[0].chains[1], (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR,
                                                                      VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PROFILE_INFO_KHR}));
        const auto parameters = driver.calls_named("vkCreateVideoSessionParametersKHR");
        ASSERT_EQ(parameters.size(), 1u);
        // The last value is the presence of the sequence header; AV1 has no further sets to count.
        EXPECT_EQ(parameters[0].values, (Values{0, 0, 1}));
        EXPECT_EQ(parameters[0].chains[0],
                  (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_SESSION_PARAMETERS_CREATE_INFO_KHR,
                                                VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_SESSION_PARAMETERS_CREATE_INFO_KHR}));
        EXPECT_EQ(driver.calls_named("vkCreateImage")[0].chains[1],
                  (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_PROFILE_INFO_KHR,
                                                VK_STRUCTURE_TYPE_VIDEO_DECODE_AV1_PROFILE_INFO_KHR}));
        check_and_forget();
    }
}

// The image and buffers follow what the driver reported for the format; only a two-plane 4:2:0
// 8-bit format that takes the picture's whole usage is chosen.
TEST_F(ScriptedVulkan, PictureFormatFollowsTheDriversReport) {
    // Changes the tiling and the flags together, away from the stock GPU's optimal tiling and
    // 0x108, so a session that used fixed values instead of the driver's report would fail on
    // either.
    fv::FakePhysicalDevice linear = fv::video_gpu();
    linear.codecs[0].format_tiling = VK_IMAGE_TILING_LINEAR;
    linear.codecs[0].format_create_flags = VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;
    fv::FakePhysicalDevice three_plane_first = fv::video_gpu();
    // The usable format comes second on purpose: code that took the first format reported would
    // make a three-plane image here.
    three_plane_first.codecs[0].formats = {VK_FORMAT_G8_B8_R8_3PLANE_420_UNORM, VK_FORMAT_G8_B8R8_2PLANE_420_UNORM};
    const struct {
        const char* name;
        // Each row owns a copy of its GPU description, so what one script does with it cannot
        // reach another row.
        fv::FakePhysicalDevice device;
        std::uint64_t flags;
        std::uint64_t tiling;
    } cases[] = {
        {"reported tiling and flags", linear, VK_IMAGE_CREATE_EXTENDED_USAGE_BIT, VK_IMAGE_TILING_LINEAR},
        {"a three-plane format listed first is passed over", three_plane_first, 0x108, VK_IMAGE_TILING_OPTIMAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& driver = script({c.device});
        {
            auto vk = open_device(Codec::H264);
            ASSERT_TRUE(vk);
            auto session = create_h264_session(vk, h264_sps(20, 15, 1), h264_pps());
            ASSERT_TRUE(session.ok()) << session.error().message();
        }
        const auto image = driver.calls_named("vkCreateImage");
        ASSERT_EQ(image.size(), 1u);
        // The image record holds the create flags at 0, the format at 2 and the tiling at 9.
        EXPECT_EQ(image[0].values[0], c.flags);
        EXPECT_EQ(image[0].values[2], VK_FORMAT_G8_B8R8_2PLANE_420_UNORM);
        EXPECT_EQ(image[0].values[9], c.tiling);
        check_and_forget();
    }
}

// Returns a changed copy of the stock GPU, so a table row can state just what it spoils. The
// parameter is a plain function pointer: lambdas without captures convert to it, one that captures
// would not compile.
fv::FakePhysicalDevice with(void (*change)(fv::FakePhysicalDevice&)) {
    fv::FakePhysicalDevice device = fv::video_gpu();
    change(device);
    return device;
}

// Every refusal and every failing call ends the creation with its error and leaves nothing of
// the session behind (the fixture checks that every object is gone and nothing is pending).
TEST_F(ScriptedVulkan, SessionCreationFailures) {
    // Each row takes away one thing the session needs and gives the message and public error kind
    // expected for it. A stream beyond the driver's size limits is invalid input, a missing
    // capability is unsupported, and a missing memory type is a backend failure.
    const struct {
        const char* name;
        fv::FakePhysicalDevice device;
        const char* fail;  // a command answering VK_ERROR_OUT_OF_DEVICE_MEMORY, or null
        const char* text;
        DecodeError::Kind decode_error;
    } cases[] = {
        {"too large", with([](fv::FakePhysicalDevice& d) { d.codecs[0].max_coded_extent = {1280, 720}; }), nullptr,
         "requested 1920x1088 outside driver-reported coded-extent bounds 16x16..=1280x720 (granularity 16x16)",
         DecodeError::Kind::InvalidInput},
        {"no DPB slot", with([](fv::FakePhysicalDevice& d) { d.codecs[0].max_dpb_slots = 0; }), nullptr,
         "driver requires separate DPB/output images (DPB_AND_OUTPUT_COINCIDE not advertised)",
         DecodeError::Kind::Unsupported},
        {"only a three-plane format",
         with([](fv::FakePhysicalDevice& d) { d.codecs[0].formats = {VK_FORMAT_G8_B8_R8_3PLANE_420_UNORM}; }), nullptr,
         "driver reported no VK_KHR_video_decode_queue image format for usage TRANSFER_SRC | VIDEO_DECODE_DST_KHR | "
         "VIDEO_DECODE_DPB_KHR",
         DecodeError::Kind::Unsupported},
        {"the format cannot be copied from",
         with([](fv::FakePhysicalDevice& d) {
             // The format keeps both decode usages and lacks transfer source. Decoding alone would
             // work, but the readback copies out of the same image, so the format is refused with
             // the same message as when no format fits.
             d.codecs[0].format_usage = VK_IMAGE_USAGE_VIDEO_DECODE_DPB_BIT_KHR | VK_IMAGE_USAGE_VIDEO_DECODE_DST_BIT_KHR;
         }),
         nullptr,
         "driver reported no VK_KHR_video_decode_queue image format for usage TRANSFER_SRC | VIDEO_DECODE_DST_KHR | "
         "VIDEO_DECODE_DPB_KHR",
         DecodeError::Kind::Unsupported},
        {"no device-local type for the image",
         with([](fv::FakePhysicalDevice& d) { d.image_memory_type_bits = 0x2; }), nullptr,
         "no memory type matches requirements (type_bits=0x2, required=DEVICE_LOCAL)", DecodeError::Kind::BackendFailure},
        {"no host-visible coherent type for the buffers",
         with([](fv::FakePhysicalDevice& d) { d.buffer_memory_type_bits = 0x1; }), nullptr,
         "no memory type matches requirements (type_bits=0x1, required=HOST_VISIBLE | HOST_COHERENT)",
         DecodeError::Kind::BackendFailure},
        {"no type at all for the session", with([](fv::FakePhysicalDevice& d) { d.session_memory[1].memory_type_bits = 0x4; }),
         nullptr, "no memory type matches requirements (type_bits=0x0, required=)", DecodeError::Kind::BackendFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& driver = script({c.device});
        if (c.fail != nullptr) driver.fail(c.fail, VK_ERROR_OUT_OF_DEVICE_MEMORY);
        {
            // Opening the device must succeed in all rows: the spoiled values concern the session,
            // and a failure here would mean that the row tests something else.
            auto vk = open_device(Codec::H264);
            ASSERT_TRUE(vk);
            // Asks for 1920 x 1088, which is above the 1280 x 720 of the first row and within the
            // stock GPU's limits for the others.
            auto session = create_h264_session(vk, h264_sps(120, 68, 2), h264_pps());
            ASSERT_FALSE(session.ok());
            EXPECT_EQ(session.error().message(), c.text);
            // Checks the translation to the public error as well as the text, since callers of the
            // decoder act on the kind.
            EXPECT_EQ(VulkanDecodeError::to_decode_error(session.error()).kind(), c.decode_error);
        }
        check_and_forget();
    }
}

// One picture decoded into slot 0 of the session (order 0), as the packet decoder records it.
Status<VulkanDecodeError> decode_one_picture(CodecSession& session) {
    // One alignment unit is the smallest non-empty range that meets the driver's rule for
    // bitstream sizes. Nothing is uploaded into it: the scripted driver writes a pattern that
    // depends on slot and order, not on the bytes.
    const VkDeviceSize size = session.bitstream_alignment();
    // The codec is read from the session's state, so the caller need not name it and cannot name
    // the wrong one.
    if (std::holds_alternative<H264SessionState>(session.state())) {
        H264DecodeRequest request;
        // An intra IDR picture refers to no others, so it can be the first decode of a new session
        // without any reference slot.
        request.picture.flags.IdrPicFlag = 1;
        request.picture.flags.is_intra = 1;
        request.picture.flags.is_reference = 1;
        request.bitstream_size = size;
        return record_and_submit_h264_decode(session, request);
    }
    if (std::holds_alternative<HevcSessionState>(session.state())) {
        HevcDecodeRequest request;
        request.picture.flags.IdrPicFlag = 1;
        request.picture.flags.IrapPicFlag = 1;
        // Must be the id of the VPS in the session parameters, which is 2 with hevc_sps. The
        // default of the field would name a set that the session does not hold.
        request.picture.sps_video_parameter_set_id = std::get<HevcSessionState>(session.state()).vps_id;
        request.bitstream_size = size;
        return record_and_submit_hevc_decode(session, request);
    }
    const codec::av1::Av1FrameHeader header;
    Av1StdPictureInfo records = fill_std_picture_info(header);
    records.point_tile_arrays();
    Av1DecodeRequest request;
    // The request keeps pointers to the header and the records, so both must live until the call
    // below returns. As locals of this function they do, because the call records and submits
    // before it comes back.
    request.header = &header;
    request.records = &records;
    request.bitstream_size = size;
    request.tile_size = 1;
    return record_and_submit_av1_decode(session, request);
}

// A coded size that is not a multiple of the driver's picture-access granularity (Mesa's ANV
// reports 64 x 64 for HEVC and AV1) opens and decodes: the DPB image is rounded up to whole
// granules, the session and every decode name the stream's own size, and the picture read back
// has that size (an odd one with its last chroma column and row).
TEST_F(ScriptedVulkan, CodedSizesNeedNotBeMultiplesOfTheGranularity) {
    // The image size is the stream's rounded up to whole granules: 1080 / 64 is 16.9, so 17 x 64 =
    // 1088; 720 needs 12 x 64 = 768; 1917 needs 240 x 8 = 1920; 1088 needs 9 x 128 = 1152. A side
    // that already fits, such as 1920 or 1280 with 64, stays as it is.
    const struct {
        const char* name;
        Codec codec;
        VkExtent2D granularity;
        std::uint32_t width, height, image_width, image_height;
    } cases[] = {
        {"HEVC 1920x1080 in granules of 64", Codec::Hevc, {64, 64}, 1920, 1080, 1920, 1088},
        {"HEVC 1280x720 in granules of 64", Codec::Hevc, {64, 64}, 1280, 720, 1280, 768},
        {"AV1 1920x1080 in granules of 64", Codec::Av1, {64, 64}, 1920, 1080, 1920, 1088},
        {"AV1 1280x720 in granules of 64", Codec::Av1, {64, 64}, 1280, 720, 1280, 768},
        {"AV1 of an odd size", Codec::Av1, {8, 8}, 1917, 1079, 1920, 1080},
        {"H.264 in granules of 16x128", Codec::H264, {16, 128}, 1920, 1088, 1920, 1152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fv::FakePhysicalDevice device = all_codecs();
        // The position of the codec in all_codecs(): H.264, HEVC, AV1. Changing the wrong entry
        // would leave the tested codec at its stock granularity.
        const std::size_t index = c.codec == Codec::H264 ? 0 : c.codec == Codec::Hevc ? 1 : 2;
        device.codecs[index].picture_access_granularity = c.granularity;
        auto& driver = script({device});
        {
            auto vk = open_device(c.codec);
            ASSERT_TRUE(vk);
            // H.264 takes macroblocks, so its row must have sides that are multiples of 16 (1920 /
            // 16 = 120, 1088 / 16 = 68); a height of 1080 would be cut to 67 macroblocks without
            // notice.
            auto made = c.codec == Codec::H264 ? create_h264_session(vk, h264_sps(c.width / 16, c.height / 16, 1), h264_pps())
                        : c.codec == Codec::Hevc ? create_hevc_session(vk, hevc_sps(c.width, c.height, 1), hevc_pps())
                                                 : create_av1_session(vk, av1_header(static_cast<std::uint16_t>(c.width),
                                                                                     static_cast<std::uint16_t>(c.height)));
            ASSERT_TRUE(made.ok()) << made.error().message();
            CodecSession& session = *made.value();
            EXPECT_EQ(session.shape().coded_width, c.width);
            EXPECT_EQ(session.shape().coded_height, c.height);
            EXPECT_EQ(session.shape().image_width, c.image_width);
            EXPECT_EQ(session.shape().image_height, c.image_height);
            // Has to come before the readback: it fills slot 0 with the pattern for slot 0 and
            // order 0 that the two byte checks expect.
            ASSERT_TRUE(decode_one_picture(session).ok());
            auto bytes = record_readback_copy(session, 0);
            ASSERT_TRUE(bytes.ok()) << bytes.error().message();
            // Chroma is stored as pairs of two bytes at half the size, rounded up. A width of 1917
            // gives 959 pairs, 1918 bytes a row, and a height of 1079 gives 540 rows. The whole
            // picture is then 1917 x 1079 + 1918 x 540 = 3,104,163 bytes.
            const std::uint32_t chroma_row = (c.width + 1) / 2 * 2;
            const std::uint32_t chroma_rows = (c.height + 1) / 2;
            ASSERT_EQ(bytes->size(), std::size_t{c.width} * c.height + std::size_t{chroma_row} * chroma_rows);
            // The last byte of each plane is the one that moves first if rows were copied at the
            // image's width or if a plane started at the wrong offset, so these two corners check
            // the layout of the whole buffer.
            EXPECT_EQ(bytes->at(std::size_t{c.width} * c.height - 1), fv::fake_decoded_sample(0, 0, 0, c.width - 1, c.height - 1));
            EXPECT_EQ(bytes->back(), fv::fake_decoded_sample(0, 0, 1, chroma_row - 1, chroma_rows - 1));
        }
        expect_session_and_image_size(driver, c.width, c.height, c.image_width, c.image_height);
        const auto decodes = driver.calls_named("vkCmdDecodeVideoKHR");
        ASSERT_EQ(decodes.size(), 1u);
        // In a decode's record the coded extent is at 3 and 4. It must be the stream's size, not
        // the rounded size of the image.
        EXPECT_EQ(decodes[0].values[3], c.width);
        EXPECT_EQ(decodes[0].values[4], c.height);
        check_and_forget();
    }
}

TEST_F(ScriptedVulkan, FailingCallsEndTheCreationWithTheirNames) {
    // The rows follow the order of creation. `successes` picks one of several calls to the same
    // command: allocations 0 and 1 are the session's bindings, 2 is the image and 3 the first
    // buffer, as the text in brackets of the expected message confirms.
    const struct {
        const char* command;
        std::uint32_t successes;  // calls of the command that succeed before it fails
        const char* name;
    } cases[] = {
        {"vkCreateVideoSessionKHR", 0, "vkCreateVideoSessionKHR"},
        {"vkGetVideoSessionMemoryRequirementsKHR", 0, "vkGetVideoSessionMemoryRequirementsKHR"},
        {"vkAllocateMemory", 0, "vkAllocateMemory (video session)"},
        {"vkAllocateMemory", 1, "vkAllocateMemory (video session)"},
        {"vkBindVideoSessionMemoryKHR", 0, "vkBindVideoSessionMemoryKHR"},
        {"vkCreateVideoSessionParametersKHR", 0, "vkCreateVideoSessionParametersKHR"},
        {"vkCreateImage", 0, "vkCreateImage"},
        {"vkAllocateMemory", 2, "vkAllocateMemory (image)"},
        {"vkBindImageMemory", 0, "vkBindImageMemory"},
        {"vkCreateImageView", 0, "vkCreateImageView"},
        {"vkCreateBuffer", 0, "vkCreateBuffer"},
        {"vkCreateBuffer", 1, "vkCreateBuffer"},
        {"vkAllocateMemory", 3, "vkAllocateMemory (buffer)"},
        {"vkBindBufferMemory", 0, "vkBindBufferMemory"},
        {"vkBindBufferMemory", 1, "vkBindBufferMemory"},
        {"vkCreateCommandPool", 0, "vkCreateCommandPool"},
        {"vkAllocateCommandBuffers", 0, "vkAllocateCommandBuffers"},
        {"vkCreateFence", 0, "vkCreateFence"},
        {"vkResetCommandBuffer", 0, "vkResetCommandBuffer"},
        {"vkBeginCommandBuffer", 0, "vkBeginCommandBuffer"},
        {"vkEndCommandBuffer", 0, "vkEndCommandBuffer"},
        {"vkResetFences", 0, "vkResetFences"},
        {"vkQueueSubmit2", 0, "vkQueueSubmit2"},
        {"vkWaitForFences", 0, "vkWaitForFences"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " after " + std::to_string(c.successes));
        auto& driver = script({fv::video_gpu()});
        // Set before the device is opened, so the count of successes takes in calls made there as
        // well. The rows work because opening the device leaves the counts where session creation
        // expects them.
        driver.fail(c.command, VK_ERROR_OUT_OF_DEVICE_MEMORY, c.successes);
        {
            auto vk = open_device(Codec::Hevc);
            ASSERT_TRUE(vk);
            auto session = create_hevc_session(vk, hevc_sps(320, 240, 2), hevc_pps());
            ASSERT_FALSE(session.ok());
            EXPECT_EQ(session.error().message(), std::string(c.name) + " failed: ERROR_OUT_OF_DEVICE_MEMORY");
            // Whichever call fails, the public kind is the same; the name of the call survives in
            // the message alone.
            EXPECT_EQ(VulkanDecodeError::to_decode_error(session.error()).kind(), DecodeError::Kind::BackendFailure);
        }
        // A failed wait leaves the submission running: the device is waited idle before the
        // session's objects go.
        if (std::string(c.command) == "vkWaitForFences") {
            // Both names are filtered from the failed wait on, so the order is what counts:
            // destroying the fence first would destroy an object that the running submission still
            // uses.
            EXPECT_EQ(only(names_from(driver.calls(), "vkWaitForFences"), {"vkDeviceWaitIdle", "vkDestroyFence"}),
                      (std::vector<std::string>{"vkDeviceWaitIdle", "vkDestroyFence"}));
        }
        check_and_forget();
    }
}

// A picture handed out on the GPU keeps the session (and its device) alive: dropping the decoder's
// hold destroys nothing until the frame goes.
TEST_F(ScriptedVulkan, GpuFrameKeepsTheSessionAlive) {
    auto& driver = script({fv::video_gpu()});
    // Declared outside the block so that it outlives the session and the device pointer made
    // inside.
    GpuFrameHandle frame;
    {
        auto device = open_device(Codec::H264);
        ASSERT_TRUE(device);
        auto session = create_h264_session(device, h264_sps(20, 15, 3), h264_pps());
        ASSERT_TRUE(session.ok());
        frame = session.value()->gpu_frame(2);
        EXPECT_EQ(frame.kind, GpuFrameHandle::kPair);
        // The pointer is the image handle itself and not a copy of the picture, so it is good for
        // as long as the frame keeps the session alive.
        EXPECT_EQ(frame.pointer, reinterpret_cast<void*>(session.value()->resources().dpb.image));
        EXPECT_EQ(frame.word, 3u);
    }
    // The local session and device pointers are gone by now; the frame is the last thing that
    // holds them.
    EXPECT_TRUE(driver.calls_named("vkDestroyImage").empty());
    EXPECT_TRUE(driver.calls_named("vkDestroyDevice").empty());
    // Assigning an empty handle lets go of the last hold, and the destruction runs within this
    // assignment. The device goes too, since the session held it.
    frame = GpuFrameHandle{};
    EXPECT_EQ(driver.calls_named("vkDestroyImage").size(), 1u);
    EXPECT_EQ(driver.calls_named("vkDestroyDevice").size(), 1u);
}

// A driver that reports no bitstream size alignment (0) has the bitstream padded to whole bytes.
TEST_F(ScriptedVulkan, BitstreamAlignmentZeroCountsAsOne) {
    fv::FakePhysicalDevice device = fv::video_gpu();
    device.codecs[0].bitstream_size_alignment = 0;
    script({device});
    auto vk = open_device(Codec::H264);
    ASSERT_TRUE(vk);
    auto session = create_h264_session(vk, h264_sps(20, 15, 1), h264_pps());
    ASSERT_TRUE(session.ok()) << session.error().message();
    // Sizes are rounded up to a multiple of this value, which has no meaning for 0; with 1 a size
    // stays as it is. The stock GPU reports 256.
    EXPECT_EQ(session.value()->bitstream_alignment(), 1u);
}

TEST_F(ScriptedVulkan, UploadCopiesToTheStartOfTheMemory) {
    auto& driver = script({fv::video_gpu()});
    auto device = open_device(Codec::H264);
    ASSERT_TRUE(device);
    auto session = create_h264_session(device, h264_sps(20, 15, 1), h264_pps());
    ASSERT_TRUE(session.ok());
    // The bitstream buffer's memory is host-visible and coherent, so a plain copy into the mapping
    // reaches the device without a flush.
    const VkDeviceMemory memory = session.value()->resources().bitstream.memory;

    // Vulkan does not allow a mapping of zero bytes, so an empty upload must succeed before it
    // reaches the map call.
    ASSERT_TRUE(upload_to_memory(*device, memory, {}).ok());
    EXPECT_TRUE(driver.calls_named("vkMapMemory").empty());  // nothing at all for no bytes

    const std::vector<std::uint8_t> bytes{0, 0, 0, 1, 0x65, 0x88, 0x84};
    ASSERT_TRUE(upload_to_memory(*device, memory, bytes).ok());
    const auto maps = driver.calls_named("vkMapMemory");
    ASSERT_EQ(maps.size(), 1u);
    // Offset 0, the seven bytes of the data and flags 0: the mapping covers what is written, not
    // the whole buffer.
    EXPECT_EQ(maps[0].values, (Values{0, bytes.size(), 0}));
    // The upload must undo its mapping, because memory that is mapped may not be mapped again, and
    // the check below maps the same memory itself.
    EXPECT_EQ(driver.calls_named("vkUnmapMemory").size(), 1u);
    void* mapped = nullptr;
    ASSERT_EQ(device->commands().map_memory(device->handle(), memory, 0, VK_WHOLE_SIZE, 0, &mapped), VK_SUCCESS);
    EXPECT_EQ(std::memcmp(mapped, bytes.data(), bytes.size()), 0);
    // Needed for the same reason before the next upload, which would otherwise meet memory still
    // mapped by the test.
    device->commands().unmap_memory(device->handle(), memory);

    driver.fail("vkMapMemory", VK_ERROR_MEMORY_MAP_FAILED);
    auto failed = upload_to_memory(*device, memory, bytes);
    ASSERT_FALSE(failed.ok());
    // Reaching the failure takes real bytes: with an empty upload the map call would not be made
    // and the scripted error would stay unused.
    EXPECT_EQ(failed.error().message(), "vkMapMemory failed: ERROR_MEMORY_MAP_FAILED");
}


template <class Fn>
Fn device_command(const VulkanDevice& device, const char* name) {
    // Looks the command up by name on the device, for commands that the tests call directly. The
    // cast is unchecked, so Fn must be the function type that belongs to the name; a command the
    // driver does not know comes back null.
    return reinterpret_cast<Fn>(device.instance().commands().get_device_proc_addr(device.handle(), name));
}

// Puts the command buffer into the recording state; the caller ends it and submits it. The buffer
// must not be in use by a submission, so wait for its fence first. An ASSERT that fails here
// returns to the caller, which carries on.
void one_time_begin(const VulkanDevice& device, VkCommandBuffer command_buffer) {
    ASSERT_EQ(device.commands().reset_command_buffer(command_buffer, 0), VK_SUCCESS);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ASSERT_EQ(device.commands().begin_command_buffer(command_buffer, &begin), VK_SUCCESS);
}

// Moves one layer and leaves the others alone, so pictures in other slots keep their layout.
// `from` must be the layer's present layout, or the contents are no longer guaranteed.
void layer_barrier(const VulkanDevice& device, VkCommandBuffer command_buffer, VkImage image, std::uint32_t layer,
                   VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    // Waits for everything before and holds back everything after. That is broader than a copy
    // needs, and it keeps the helper right for both directions without a choice of stages.
    b.srcStageMask = b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    // Ignored on both sides means that no queue family hands the layer over; this is a change of
    // layout and nothing more.
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, layer, 1};
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &b;
    device.commands().cmd_pipeline_barrier2(command_buffer, &dependency);
}

// The driver's side of a decode, recorded by hand as the decoder's recorder is to record it: the
// coding reset, one H.264 picture decoded into DPB slot 1 (which, being also the output, stays in
// the DPB layout), and its two planes copied back into memory. The bytes are the driver's
// pattern for the slot and the picture's order, all under the validation layer.
TEST_F(ScriptedVulkan, DriverDecodesIntoTheSlotAndTheCopyReadsItBack) {
    auto& driver = script({fv::video_gpu()});
    auto device = open_device(Codec::H264);
    ASSERT_TRUE(device);
    // 320 x 240 with one reference gives two slots, so slot 1, used below, is the last one.
    auto made = create_h264_session(device, h264_sps(20, 15, 1), h264_pps());
    ASSERT_TRUE(made.ok()) << made.error().message();
    // A reference into the session, valid while `made` holds it.
    const SessionResources& r = made.value()->resources();
    const VulkanDevice& d = *device;
    const auto begin_coding = device_command<PFN_vkCmdBeginVideoCodingKHR>(d, "vkCmdBeginVideoCodingKHR");
    const auto control_coding = device_command<PFN_vkCmdControlVideoCodingKHR>(d, "vkCmdControlVideoCodingKHR");
    const auto decode = device_command<PFN_vkCmdDecodeVideoKHR>(d, "vkCmdDecodeVideoKHR");
    const auto end_coding = device_command<PFN_vkCmdEndVideoCodingKHR>(d, "vkCmdEndVideoCodingKHR");
    const auto copy = device_command<PFN_vkCmdCopyImageToBuffer>(d, "vkCmdCopyImageToBuffer");

    // Used for two scopes: first as it stands, without slots, for the reset, and later with the
    // slot to be decoded into.
    VkVideoBeginCodingInfoKHR scope{};
    scope.sType = VK_STRUCTURE_TYPE_VIDEO_BEGIN_CODING_INFO_KHR;
    scope.videoSession = r.video_session;
    scope.videoSessionParameters = r.parameters;
    VkVideoEndCodingInfoKHR scope_end{};
    scope_end.sType = VK_STRUCTURE_TYPE_VIDEO_END_CODING_INFO_KHR;
    one_time_begin(d, r.command_buffer);
    begin_coding(r.command_buffer, &scope);
    VkVideoCodingControlInfoKHR reset{};
    reset.sType = VK_STRUCTURE_TYPE_VIDEO_CODING_CONTROL_INFO_KHR;
    // A new session's state is undefined until it is reset, so this has to be carried out before
    // the first decode.
    reset.flags = VK_VIDEO_CODING_CONTROL_RESET_BIT_KHR;
    control_coding(r.command_buffer, &reset);
    end_coding(r.command_buffer, &scope_end);
    ASSERT_EQ(d.commands().end_command_buffer(r.command_buffer), VK_SUCCESS);
    // The wait is what allows the same command buffer to be reset and recorded again below.
    ASSERT_TRUE(submit_and_wait(d, r.fence, r.command_buffer).ok());

    // Slot and order are both non-zero and differ from each other, so a value that was dropped,
    // left at its default or swapped with the other would give a different pattern.
    constexpr std::uint32_t kSlot = 1;
    constexpr std::int32_t kOrder = 6;
    VkVideoPictureResourceInfoKHR picture{};
    picture.sType = VK_STRUCTURE_TYPE_VIDEO_PICTURE_RESOURCE_INFO_KHR;
    picture.codedExtent = {320, 240};
    // The view spans all layers, so the layer is chosen here; slot and layer have the same number
    // throughout.
    picture.baseArrayLayer = kSlot;
    picture.imageViewBinding = r.dpb.view;
    StdVideoDecodeH264ReferenceInfo reference{};
    // Both fields of a frame get the same order, here and in the picture info below; the two
    // structures have to agree.
    reference.PicOrderCnt[0] = reference.PicOrderCnt[1] = kOrder;
    VkVideoDecodeH264DpbSlotInfoKHR dpb_slot{};
    dpb_slot.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_DPB_SLOT_INFO_KHR;
    dpb_slot.pStdReferenceInfo = &reference;
    VkVideoReferenceSlotInfoKHR setup{};
    setup.sType = VK_STRUCTURE_TYPE_VIDEO_REFERENCE_SLOT_INFO_KHR;
    setup.pNext = &dpb_slot;
    setup.slotIndex = kSlot;
    setup.pPictureResource = &picture;
    VkVideoReferenceSlotInfoKHR activating = setup;
    // At the start of the scope, -1 binds the picture resource without claiming that the slot
    // already holds a picture. The decode's setup slot, with index 1, then makes it active. Naming
    // index 1 here would refer to a slot that has not been decoded into.
    activating.slotIndex = -1;
    StdVideoDecodeH264PictureInfo std_picture{};
    std_picture.flags.is_intra = 1;
    std_picture.flags.is_reference = 1;
    std_picture.flags.IdrPicFlag = 1;
    std_picture.PicOrderCnt[0] = std_picture.PicOrderCnt[1] = kOrder;
    const std::uint32_t slice_offset = 0;
    VkVideoDecodeH264PictureInfoKHR h264_picture{};
    h264_picture.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_H264_PICTURE_INFO_KHR;
    h264_picture.pStdPictureInfo = &std_picture;
    h264_picture.sliceCount = 1;
    h264_picture.pSliceOffsets = &slice_offset;
    VkVideoDecodeInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_VIDEO_DECODE_INFO_KHR;
    info.pNext = &h264_picture;
    info.srcBuffer = r.bitstream.buffer;
    info.srcBufferRange = 256;
    // The same resource as in the setup slot: the output and the DPB picture coincide, so one
    // write serves both.
    info.dstPictureResource = picture;
    info.pSetupReferenceSlot = &setup;

    one_time_begin(d, r.command_buffer);
    scope.referenceSlotCount = 1;
    // `activating` and the structures it points to are locals of the test, so they outlive the
    // recording that reads them.
    scope.pReferenceSlots = &activating;
    begin_coding(r.command_buffer, &scope);
    decode(r.command_buffer, &info);
    end_coding(r.command_buffer, &scope_end);
    // Placed after the end of the coding scope, because copies are not allowed inside one, and the
    // copy needs the transfer source layout.
    layer_barrier(d, r.command_buffer, r.dpb.image, kSlot, VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR,
                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy planes[2]{};
    planes[0].imageSubresource = {VK_IMAGE_ASPECT_PLANE_0_BIT, 0, kSlot, 1};
    planes[0].imageExtent = {320, 240, 1};
    // Chroma follows directly behind luma at 320 x 240 = 76,800. Its extent counts pairs, 160 x
    // 120, and each pair is two bytes, so it adds 38,400 bytes and the picture takes 115,200.
    planes[1].bufferOffset = 320 * 240;
    planes[1].imageSubresource = {VK_IMAGE_ASPECT_PLANE_1_BIT, 0, kSlot, 1};
    planes[1].imageExtent = {160, 120, 1};
    copy(r.command_buffer, r.dpb.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, r.readback.buffer, 2, planes);
    // Gives the layer back in the layout that the slot has between decodes; a later decode or
    // reference expects to find it there.
    layer_barrier(d, r.command_buffer, r.dpb.image, kSlot, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                  VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR);
    // The copy's writes made available to the host; without it, the driver refuses the map below.
    VkBufferMemoryBarrier2 to_host{};
    to_host.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2;
    to_host.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    to_host.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    to_host.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    to_host.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    to_host.srcQueueFamilyIndex = to_host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_host.buffer = r.readback.buffer;
    to_host.size = VK_WHOLE_SIZE;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.bufferMemoryBarrierCount = 1;
    dependency.pBufferMemoryBarriers = &to_host;
    d.commands().cmd_pipeline_barrier2(r.command_buffer, &dependency);
    ASSERT_EQ(d.commands().end_command_buffer(r.command_buffer), VK_SUCCESS);
    ASSERT_TRUE(submit_and_wait(d, r.fence, r.command_buffer).ok());

    void* mapped = nullptr;
    ASSERT_EQ(d.commands().map_memory(d.handle(), r.readback.memory, 0, VK_WHOLE_SIZE, 0, &mapped), VK_SUCCESS);
    const auto* bytes = static_cast<const std::uint8_t*>(mapped);
    // Counts wrong bytes instead of checking each one with EXPECT, which could print up to 115,200
    // failures for a single mistake.
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < 240; ++y) {
        for (std::uint32_t x = 0; x < 320; ++x) mismatches += bytes[y * 320 + x] != fv::fake_decoded_sample(kSlot, kOrder, 0, x, y);
    }
    for (std::uint32_t y = 0; y < 120; ++y) {
        // x runs over 320 bytes and not 160 samples, since the two chroma components alternate
        // within a row.
        for (std::uint32_t x = 0; x < 320; ++x) {
            mismatches += bytes[320 * 240 + y * 320 + x] != fv::fake_decoded_sample(kSlot, kOrder, 1, x, y);
        }
    }
    EXPECT_EQ(mismatches, 0u);
    d.commands().unmap_memory(d.handle(), r.readback.memory);
    // Read in order: bitstream offset 0 and range 256, the output layer, the extent 320 x 240, the
    // setup slot, no references, and the picture order.
    EXPECT_EQ(driver.calls_named("vkCmdDecodeVideoKHR")[0].values, (Values{0, 256, kSlot, 320, 240, kSlot, 0, kOrder}));
}

// On a GPU whose decode family takes no copies (Intel's, here), the copy back runs on the copy
// family: the decode queue releases the layer to it (into the transfer source layout), the copy
// queue acquires it, copies it and releases it back, and the decode queue acquires it in the DPB
// layout again; three submissions, a semaphore between each and the next, the fence on the last.
// A copy that skips the transfers is what the driver refuses: the layer belongs to the decode family.
TEST_F(ScriptedVulkan, CopyOnAnotherFamilyHandsThePictureOverAndBack) {
    auto& driver = script({fv::anv_profile()});
    auto device = open_device(Codec::H264);
    ASSERT_TRUE(device);
    const VulkanDevice& d = *device;
    // The rest of the test depends on this: on a device that copies on its decode family there
    // would be no transfers to look at.
    ASSERT_TRUE(d.copies_elsewhere());
    constexpr std::uint64_t kDecode = 2, kCopy = 0;
    EXPECT_EQ(d.queue_family(), kDecode);
    EXPECT_EQ(d.copy_family(), kCopy);
    // 4 x 3 macroblocks are 64 x 48, small enough to keep the readback short; the copy's extent
    // below must match.
    auto made = create_h264_session(device, h264_sps(4, 3, 1), h264_pps());
    ASSERT_TRUE(made.ok()) << made.error().message();
    const SessionResources& r = made.value()->resources();
    // Creating the session has already recorded barriers and submissions of its own, so what
    // follows is counted from here.
    const std::size_t barriers_before = driver.calls_named("vkCmdPipelineBarrier2").size();
    const std::size_t submits_before = driver.calls_named("vkQueueSubmit2").size();
    // Layer 1 is read back without a decode before it: the layer is in the DPB layout since
    // creation, and the handover and the size are all that is checked, not the bytes.
    auto bytes = record_readback_copy(*made.value(), 1);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();

    // Per barrier: old and new layout, source and destination family (values 8 to 11).
    const auto barriers = driver.calls_named("vkCmdPipelineBarrier2");
    ASSERT_EQ(barriers.size(), barriers_before + 4);
    // Skips the four values at the front and the four stage and access values of the first
    // barrier, which leaves the layouts and families at 8 to 11.
    const auto halves = [&](std::size_t i) { return Values(barriers[i].values.begin() + 8, barriers[i].values.begin() + 12); };
    constexpr std::uint64_t kDpb = VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR;
    constexpr std::uint64_t kSource = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    const Values there{kDpb, kSource, kDecode, kCopy};
    const Values back{kSource, kDpb, kCopy, kDecode};
    // Release and acquire are two halves of one transfer and must name the same layouts and
    // families, so each pair of barriers is identical. The first half is recorded on the queue
    // that gives the layer up, the second on the one that takes it.
    EXPECT_EQ(halves(barriers_before), there);
    EXPECT_EQ(halves(barriers_before + 1), there);
    EXPECT_EQ(halves(barriers_before + 2), back);
    EXPECT_EQ(halves(barriers_before + 3), back);
    // Per submission: waits, command buffers, signals, device mask; the fence on the last only.
    const auto submits = driver.calls_named("vkQueueSubmit2");
    ASSERT_EQ(submits.size(), submits_before + 3);
    // Read as one submission, 0 waits, 1 command buffer, 1 signal, mask 0, no fence. The second
    // waits for one semaphore and signals another; the last waits, signals none and carries the
    // fence, so the host's one wait covers all three.
    EXPECT_EQ(submits[submits_before].values, (Values{1, 0, 1, 1, 0, 0}));
    EXPECT_EQ(submits[submits_before + 1].values, (Values{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(submits[submits_before + 2].values, (Values{1, 1, 1, 0, 0, 1}));
    // 64 x 48 luma bytes and half as many for chroma: 4,608.
    EXPECT_EQ(bytes.value().size(), 64u * 48 * 3 / 2);
    // Looks at what the layer said of the proper copy and clears it at the same time, so messages
    // about the refused copy below cannot be mistaken for it.
    for (const std::string& line : fv::take_validation_messages()) {
        EXPECT_EQ(line.find("Validation Error"), std::string::npos) << line;
    }

    // The same copy on the copy family without the transfers.
    const DeviceCommands& vk = d.commands();
    // The copy lane's own command buffer is recorded for the copy family; the session's main one
    // belongs to the decode family and could not be submitted to this queue.
    one_time_begin(d, r.copy_lane.copy);
    VkImageMemoryBarrier2 to_source{};
    to_source.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    to_source.srcStageMask = to_source.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    to_source.srcAccessMask = to_source.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    to_source.oldLayout = VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR;
    to_source.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    // This is the step left out on purpose: with ignored families the barrier changes the layout
    // but does not take the layer over from family 2.
    to_source.srcQueueFamilyIndex = to_source.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_source.image = r.dpb.image;
    to_source.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 1, 1};
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &to_source;
    vk.cmd_pipeline_barrier2(r.copy_lane.copy, &dependency);
    VkBufferImageCopy luma{};
    // One plane is enough, since ownership is held for the layer and not for its planes.
    luma.imageSubresource = {VK_IMAGE_ASPECT_PLANE_0_BIT, 0, 1, 1};
    luma.imageExtent = {64, 48, 1};
    vk.cmd_copy_image_to_buffer(r.copy_lane.copy, r.dpb.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, r.readback.buffer,
                                1, &luma);
    ASSERT_EQ(vk.end_command_buffer(r.copy_lane.copy), VK_SUCCESS);
    VkCommandBufferSubmitInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    buffer.commandBuffer = r.copy_lane.copy;
    VkSubmitInfo2 submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &buffer;
    // The fence is still signalled from the readback above; without the reset the wait below would
    // return at once, before the copy has run.
    ASSERT_EQ(vk.reset_fences(d.handle(), 1, &r.fence), VK_SUCCESS);
    ASSERT_EQ(vk.queue_submit2(d.copy_queue(), 1, &submit, r.fence), VK_SUCCESS);
    ASSERT_EQ(vk.wait_for_fences(d.handle(), 1, &r.fence, VK_TRUE, ~0ull), VK_SUCCESS);
    const auto violations = driver.violations();
    // One for the barrier and one for the copy, in the order they were recorded.
    ASSERT_EQ(violations.size(), 2u);
    EXPECT_NE(violations[0].find("layout transition used on family 0 while family 2 holds it"), std::string::npos)
        << violations[0];
    EXPECT_NE(violations[1].find("copied out used on family 0 while family 2 holds it"), std::string::npos)
        << violations[1];
    // The order matters: the session goes first, then the device, and the script last, because
    // destroying the first two still calls the driver. Dropping the script here keeps the intended
    // violations from being counted against the test.
    made = Err(VulkanDecodeError());
    device.reset();
    driver_.reset();  // the refused copy's violations go with the script
    // Whatever the layer said of the refused copy goes too.
    (void)fv::take_validation_messages();
}

// Every command recorded into a command buffer that is not recording breaks the driver's rule for
// it, whichever command it is (the layer would refuse the calls itself, so it is left out).
TEST_F(ScriptedVulkan, EveryRecordedCommandNeedsARecordingCommandBuffer) {
    // Must come before the device is opened, because layers are chosen when the instance is
    // created.
    fv::WithoutValidationLayer no_layer;
    auto& driver = script({fv::video_gpu()});
    auto device = open_device(Codec::H264);
    ASSERT_TRUE(device);
    const VulkanDevice& d = *device;
    auto made = create_h264_session(device, h264_sps(4, 3, 1), h264_pps());
    ASSERT_TRUE(made.ok()) << made.error().message();
    const SessionResources& r = made.value()->resources();
    const DeviceCommands& vk = d.commands();
    one_time_begin(d, r.command_buffer);
    // Begin and end leave the buffer recorded but no longer recording, which is the state each
    // case below needs. Nothing is submitted, so it stays that way.
    ASSERT_EQ(vk.end_command_buffer(r.command_buffer), VK_SUCCESS);
    const VkCommandBuffer ended = r.command_buffer;
    const auto fill = device_command<PFN_vkCmdFillBuffer>(d, "vkCmdFillBuffer");
    const auto upload = device_command<PFN_vkCmdCopyBufferToImage>(d, "vkCmdCopyBufferToImage");
    const auto reset_queries = device_command<PFN_vkCmdResetQueryPool>(d, "vkCmdResetQueryPool");
    // A missing command would be null, and calling it in a case below would crash instead of
    // failing the test.
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(upload, nullptr);
    ASSERT_NE(reset_queries, nullptr);
    // The name serves as the trace and as part of the rule looked for, so it must be the exact
    // Vulkan name. The lambdas capture by reference and must run while the session and device are
    // alive.
    const struct {
        const char* command;
        std::function<void()> record;
    } cases[] = {
        {"vkCmdPipelineBarrier2",
         [&] {
             // The calls carry empty or minimal arguments; what matters is that the driver notices
             // the state of the command buffer. Other violations they may cause are let through by
             // the search below.
             VkDependencyInfo dependency{};
             dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
             vk.cmd_pipeline_barrier2(ended, &dependency);
         }},
        {"vkCmdCopyImageToBuffer",
         [&] {
             vk.cmd_copy_image_to_buffer(ended, r.dpb.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, r.readback.buffer, 0,
                                         nullptr);
         }},
        {"vkCmdCopyBufferToImage",
         [&] { upload(ended, r.readback.buffer, r.dpb.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, nullptr); }},
        {"vkCmdFillBuffer", [&] { fill(ended, r.readback.buffer, 0, 4, 0); }},
        {"vkCmdResetQueryPool", [&] { reset_queries(ended, VK_NULL_HANDLE, 0, 1); }},
        {"vkCmdEndVideoCodingKHR",
         [&] {
             VkVideoEndCodingInfoKHR end{};
             end.sType = VK_STRUCTURE_TYPE_VIDEO_END_CODING_INFO_KHR;
             vk.cmd_end_video_coding(ended, &end);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Violations pile up over the cases, so the search starts behind those already there;
        // otherwise an earlier case could answer for a later one.
        const std::size_t before = driver.violations().size();
        c.record();
        const auto violations = driver.violations();
        // For vkCmdFillBuffer this is "vkCmdFillBuffer:
        // VUID-vkCmdFillBuffer-commandBuffer-recording". It is compared as a prefix, so the driver
        // may add details behind it.
        const std::string rule = std::string(c.command) + ": VUID-" + c.command + "-commandBuffer-recording";
        EXPECT_TRUE(std::any_of(violations.begin() + static_cast<std::ptrdiff_t>(before), violations.end(),
                                [&](const std::string& v) { return v.rfind(rule, 0) == 0; }));
    }
    // Session, device and then script, since destroying the first two still calls into the driver.
    made = Err(VulkanDecodeError());
    device.reset();
    driver_.reset();  // the violations go with the script
}

// With cpu_output set the pictures are copied back to memory; without it they are handed out on
// the GPU and keep the session alive, which the teardown test relies on.
VideoDecodeConfig h264_config(bool cpu_output) {
    VideoDecodeConfig config;
    config.codec = Codec::H264;
    config.cpu_output = cpu_output;
    config.time_base = {1, 25};
    return config;
}

// Takes the bytes by value and moves them into the packet, so a caller's named vector is copied
// and stays usable while a temporary is not copied again.
MediaPacket packet_of(std::vector<std::uint8_t> bytes) {
    MediaPacket packet;
    packet.payload = Bytes::adopt(std::move(bytes));
    return packet;
}

// The units of an Annex B stream up to and including its first slice, each behind a start code.
std::vector<std::uint8_t> first_picture(const std::vector<std::uint8_t>& stream) {
    // Splitting strips the start codes, so the loop has to put one before each unit for the result
    // to be a valid stream again.
    const auto units = codec::h264::split_annex_b(stream);
    EXPECT_TRUE(units.ok());
    std::vector<std::uint8_t> out;
    for (const auto unit : units.value()) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
        // The low five bits of the first byte are the unit type: 1 is a slice of a non-IDR
        // picture, 5 of an IDR picture. For 0x65 the mask leaves 5. Parameter sets have other
        // types and are copied on the way, which the decoder needs to make its session. The loop
        // stops after one slice, so this yields a whole picture only if the picture has a single
        // slice.
        const std::uint8_t type = unit[0] & 0x1F;
        if (type == 1 || type == 5) break;
    }
    return out;
}

// The driver's maxActiveReferencePictures bounds the session and every picture: a stream whose P
// pictures use up to three references decodes whole under a driver that allows one or two (each
// picture names no more), and under one that allows more, pictures name more than one.
TEST_F(ScriptedVulkan, PicturesNameNoMoreReferencesThanTheDriverAllows) {
    const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop12_64x48.h264");
    // Two limits below the stream's three references and one well above it, so both sides of the
    // bound are tried.
    for (const std::uint32_t allowed : {1u, 2u, 16u}) {
        SCOPED_TRACE(allowed);
        fv::FakePhysicalDevice device = fv::video_gpu();
        device.codecs[0].max_active_reference_pictures = allowed;
        auto& driver = script({device});
        {
            auto decoder = VulkanDecoder::open(h264_config(true));
            ASSERT_TRUE(decoder.ok()) << decoder.error().message();
            // The whole stream goes in as one packet; the decoder splits it into its twelve
            // pictures.
            ASSERT_TRUE(decoder.value()->decode_packet(packet_of(stream)).ok());
            EXPECT_EQ(poll_all(*decoder.value()).size(), 12u);
        }
        const auto session = driver.calls_named("vkCreateVideoSessionKHR");
        ASSERT_EQ(session.size(), 1u);
        // The session takes the smaller of the two limits: 1, 2 and 3 for the three rounds.
        EXPECT_EQ(session[0].values[7], std::min(allowed, 3u));  // the stream's max_num_ref_frames is 3
        std::uint64_t most = 0;
        // values[6] of a decode is its number of references, 0 for an IDR picture. The largest one
        // over the stream must equal the bound: above it the driver's rule is broken, below it
        // references would be dropped without need.
        for (const fv::RecordedCall& call : driver.calls_named("vkCmdDecodeVideoKHR")) most = std::max(most, call.values[6]);
        EXPECT_EQ(most, std::min(allowed, 3u));
        check_and_forget();
    }
}

// Closing the decoder: without a session only the device and then the instance go; with one, the
// session's objects first, then the device and the instance, and none of them while the host
// still holds a picture handed out on the GPU: the last such picture released takes them along.
TEST_F(ScriptedVulkan, DecoderTeardownWaitsForPicturesHeldOnTheGpu) {
    // Used as a filter, so its order has no effect; the expected lists carry the order.
    const std::vector<std::string> destroys{"vkDestroyFence",
                                            "vkDestroyBuffer",
                                            "vkFreeMemory",
                                            "vkDestroyImageView",
                                            "vkDestroyImage",
                                            "vkDestroyVideoSessionParametersKHR",
                                            "vkDestroyVideoSessionKHR",
                                            "vkDestroyCommandPool",
                                            "vkDestroyDevice",
                                            "vkDestroyInstance"};
    {
        auto& driver = script({fv::video_gpu()});
        // The decoder is a temporary and is closed at the end of this statement. No packet was
        // fed, and the session is made from the stream's parameter sets, so there is none to
        // destroy.
        ASSERT_TRUE(VulkanDecoder::open(h264_config(true)).ok());
        EXPECT_EQ(only(names(driver.calls()), destroys), (std::vector<std::string>{"vkDestroyDevice", "vkDestroyInstance"}));
        check_and_forget();
    }
    auto& driver = script({fv::video_gpu()});
    // Outlives the decoder's block below, so it is the one holder left when the decoder closes.
    std::optional<VideoFrame> held;
    {
        auto decoder = VulkanDecoder::open(h264_config(false));
        ASSERT_TRUE(decoder.ok()) << decoder.error().message();
        const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264");
        // A single picture is enough and leaves exactly one frame to hold; with more, the
        // destruction would wait for the last of them.
        ASSERT_TRUE(decoder.value()->decode_packet(packet_of(first_picture(stream))).ok());
        std::vector<VideoFrame> frames = poll_all(*decoder.value());
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_NE(frames[0].gpu(), nullptr);
        // Moved out of the vector, so no second hold on the session stays behind in `frames`.
        held = std::move(frames[0]);
    }
    // The decoder is closed here, and yet no destroy or free call has been made: the held picture
    // still needs the image, and through it the session and device.
    EXPECT_EQ(only(names(driver.calls()), destroys), std::vector<std::string>{});
    EXPECT_GT(driver.live_objects(), 0u);
    // Marks the end of the calls so far, so that the list below holds only what the release itself
    // sets off.
    const std::size_t before = driver.calls().size();
    held.reset();
    const auto calls = driver.calls();
    // The same sequence as for a session closed directly: the fence, the two buffers with their
    // memory, the view, the image and its memory, the parameters, the two session allocations and
    // the session, the pool, and at last the device and instance.
    EXPECT_EQ(only(names(std::vector<fv::RecordedCall>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end())),
                   destroys),
              (std::vector<std::string>{"vkDestroyFence", "vkDestroyBuffer", "vkFreeMemory", "vkDestroyBuffer",
                                        "vkFreeMemory", "vkDestroyImageView", "vkDestroyImage", "vkFreeMemory",
                                        "vkDestroyVideoSessionParametersKHR", "vkFreeMemory", "vkFreeMemory",
                                        "vkDestroyVideoSessionKHR", "vkDestroyCommandPool", "vkDestroyDevice",
                                        "vkDestroyInstance"}));
}

}  // namespace
}  // namespace tavrinel::decoder::vulkan

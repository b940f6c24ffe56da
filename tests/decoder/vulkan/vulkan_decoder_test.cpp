// The Vulkan decoder end to end against the scripted video driver: real H.264, HEVC and AV1
// streams go in packet by packet, the recorded commands are checked (slots, references, layouts,
// barriers, bitstream ranges) and the pictures read back must be the driver's pattern of the
// right slot and picture order, in decode order. H.264 and HEVC run under the validation layer;
// AV1, which this release's layer does not know, against the driver's own checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/field_writer.hpp"
#include "decoder/decoded_frames.hpp"
#include "decoder/vulkan/access_units.hpp"
#include "decoder/vulkan/scripted_vulkan.hpp"
#include "decoder/vulkan/vulkan_decoder.hpp"
#include "fakes/vulkan/driver_profiles.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::decoder::vulkan {
namespace {

using decoder::testing::poll_all;

using Values = std::vector<std::uint64_t>;
using DecodeKind = DecodeError::Kind;

VideoDecodeConfig config_for(Codec codec, bool cpu_output = true, std::vector<std::uint8_t> codec_config = {}) {
    VideoDecodeConfig config;
    config.codec = codec;
    config.cpu_output = cpu_output;
    config.codec_config = Bytes::adopt(std::move(codec_config));
    config.time_base = {1, 25};
    return config;
}

std::unique_ptr<VulkanDecoder> open(const VideoDecodeConfig& config) {
    auto opened = VulkanDecoder::open(config);
    EXPECT_TRUE(opened.ok()) << opened.error().message();
    return opened.ok() ? std::move(opened.value()) : nullptr;
}

MediaPacket packet_of(std::span<const std::uint8_t> bytes) {
    MediaPacket packet;
    packet.payload = Bytes::copy_of(bytes);
    packet.pts = 1234;  // never carried over
    packet.duration = 40;
    return packet;
}

std::uint64_t padded(std::size_t length, std::uint64_t alignment) {
    return (length + alignment - 1) / alignment * alignment;
}

// The NV12 picture the driver writes for a slot and a picture order.
std::vector<std::uint8_t> pattern(std::uint32_t width, std::uint32_t height, std::uint32_t slot, std::int64_t order) {
    std::vector<std::uint8_t> bytes(std::size_t{width} * height * 3 / 2);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) bytes[std::size_t{y} * width + x] = fv::fake_decoded_sample(slot, order, 0, x, y);
    }
    for (std::uint32_t y = 0; y < height / 2; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            bytes[std::size_t{width} * height + std::size_t{y} * width + x] = fv::fake_decoded_sample(slot, order, 1, x, y);
        }
    }
    return bytes;
}

// A decode as the driver recorded it.
struct RecordedDecode {
    std::uint64_t offset = 0;
    std::uint64_t range = 0;
    std::uint64_t layer = 0;
    std::int64_t setup_slot = 0;
    std::vector<std::int64_t> references;
    std::int64_t order = 0;
    std::vector<std::uint8_t> bitstream;  // the bytes of the source range
};

std::vector<RecordedDecode> decodes(const fv::ScopedFakeVulkan& driver) {
    std::vector<RecordedDecode> out;
    for (const fv::RecordedCall& call : driver.calls_named("vkCmdDecodeVideoKHR")) {
        const Values& v = call.values;
        RecordedDecode d{v[0], v[1], v[2], static_cast<std::int64_t>(v[5]), {}, static_cast<std::int64_t>(v.back()), {}};
        for (std::uint64_t i = 0; i < v[6]; ++i) d.references.push_back(static_cast<std::int64_t>(v[7 + i]));
        d.bitstream.assign(call.strings[0].begin(), call.strings[0].end());
        out.push_back(d);
    }
    return out;
}

class VulkanDecoderTest : public ScriptedVulkan {};

// The bytes a decode reads: the unit behind a three-byte start code, zero-padded to the driver's
// size alignment.
std::vector<std::uint8_t> uploaded(const std::vector<std::uint8_t>& unit, std::uint64_t alignment) {
    std::vector<std::uint8_t> bytes{0, 0, 1};
    bytes.insert(bytes.end(), unit.begin(), unit.end());
    bytes.resize(padded(bytes.size(), alignment), 0);
    return bytes;
}

// Real H.264 streams of I and P pictures, one access unit a packet, parameter sets repeated before
// every IDR picture: every picture comes out, in decode order, as the driver's pattern of the slot
// it was decoded into and its picture order count; the bitstream of each decode is the slice
// behind a start code, padded to the driver's size alignment; no picture is decoded into a slot it
// references, and the references are the slots of the pictures before it in its IDR period, the
// latest first (the default list, none of the streams modifies it); the coding scope binds them
// and then the picture's own slot, activated.
TEST_F(VulkanDecoderTest, H264StreamsDecodeEndToEnd) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> orders;  // PicOrderCnt of each picture, from the stream's headers
    };
    const std::vector<Case> cases = {
        {"h264_gop4_64x48", {0, 4, 8, 12, 14, 0, 4, 8, 12, 14, 0, 4}},
        // pic_order_cnt_lsb wraps at 16: the count runs on through PicOrderCntMsb.
        {"h264_gop12_64x48", {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& driver = script({fv::video_gpu()});
        const auto stream = tavrinel::testing::read_fixture(std::string("vulkan_decode/") + c.name + ".h264");
        const auto units = units_of(stream, false);
        std::vector<const Unit*> slices;
        for (const Unit& u : units) {
            if (is_slice(u, false)) slices.push_back(&u);
        }
        {
            auto decoder = open(config_for(Codec::H264));
            ASSERT_TRUE(decoder);
            EXPECT_EQ(decoder->session(), nullptr);
            for (const auto& au : access_units(units, false)) {
                const auto bytes = annex_b(au);
                ASSERT_TRUE(decoder->decode_packet(packet_of(bytes)).ok());
            }
            const std::vector<VideoFrame> frames = poll_all(*decoder);
            const std::vector<RecordedDecode> recorded = decodes(driver);
            const auto scopes = driver.calls_named("vkCmdBeginVideoCodingKHR");
            ASSERT_EQ(frames.size(), c.orders.size());
            ASSERT_EQ(recorded.size(), c.orders.size());
            ASSERT_EQ(scopes.size(), 1 + c.orders.size());  // the reset's scope first
            std::vector<std::int64_t> period;  // slots of the IDR period's pictures, the latest first
            for (std::size_t i = 0; i < frames.size(); ++i) {
                SCOPED_TRACE(i);
                const RecordedDecode& d = recorded[i];
                EXPECT_EQ(d.order, c.orders[i]);
                EXPECT_EQ(d.offset, 0u);
                EXPECT_EQ(d.range, padded(3 + slices[i]->bytes.size(), 256));
                EXPECT_EQ(d.bitstream, uploaded(slices[i]->bytes, 256));
                EXPECT_EQ(d.layer, static_cast<std::uint64_t>(d.setup_slot));
                if (slices[i]->type == 5) {
                    EXPECT_TRUE(d.references.empty());
                    period.clear();
                } else {
                    EXPECT_FALSE(d.references.empty());
                }
                ASSERT_LE(d.references.size(), period.size());
                EXPECT_TRUE(std::equal(d.references.begin(), d.references.end(), period.begin()));
                Values bound;
                for (std::int64_t reference : d.references) {
                    EXPECT_NE(reference, d.setup_slot);
                    bound.insert(bound.end(), {static_cast<std::uint64_t>(reference), static_cast<std::uint64_t>(reference), 64, 48});
                }
                bound.insert(bound.end(), {static_cast<std::uint64_t>(-1), static_cast<std::uint64_t>(d.setup_slot), 64, 48});
                EXPECT_EQ(Values(scopes[1 + i].values.begin() + 2, scopes[1 + i].values.end()), bound);
                period.insert(period.begin(), d.setup_slot);
                EXPECT_EQ(frames[i].width, 64u);
                EXPECT_EQ(frames[i].height, 48u);
                EXPECT_EQ(frames[i].pts, 0);
                EXPECT_EQ(frames[i].duration, 0);
                ASSERT_NE(frames[i].bytes(), nullptr);
                const auto want = pattern(64, 48, static_cast<std::uint32_t>(d.setup_slot), d.order);
                EXPECT_TRUE(std::equal(want.begin(), want.end(), frames[i].bytes()->data(),
                                       frames[i].bytes()->data() + frames[i].bytes()->size()) &&
                            frames[i].bytes()->size() == want.size());
            }
            // One coding reset for the session; then per picture its decode and its copy back.
            EXPECT_EQ(driver.calls_named("vkCmdControlVideoCodingKHR").size(), 1u);
            EXPECT_EQ(driver.calls_named("vkQueueSubmit2").size(), 1 + 1 + 2 * frames.size());
            // The bitstream of each picture was mapped at offset 0 for exactly its padded size (the
            // readback memory is mapped whole).
            const auto maps = driver.calls_named("vkMapMemory");
            std::vector<std::uint64_t> bitstream_maps;
            for (const auto& map : maps) {
                if (map.values[1] != VK_WHOLE_SIZE) bitstream_maps.push_back(map.values[1]);
            }
            ASSERT_EQ(bitstream_maps.size(), frames.size());
            for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(bitstream_maps[i], recorded[i].range);
        }
        check_and_forget();
    }
}

// A picture that is no reference (nal_ref_idc 0, here one P picture of a real stream with its
// header's reference bits cleared) still comes out, but leaves its slot free: the next picture
// neither references it nor finds the slot taken, and the picture order count runs on from the
// last reference picture.
TEST_F(VulkanDecoderTest, NonReferencePictureLeavesItsSlotFree) {
    auto& driver = script({fv::video_gpu()});
    const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop12_64x48.h264");
    auto aus = access_units(units_of(stream, false), false);
    aus[3].back().bytes[0] &= 0x9F;  // nal_ref_idc 0
    {
        auto decoder = open(config_for(Codec::H264));
        ASSERT_TRUE(decoder);
        for (std::size_t i = 0; i < 5; ++i) ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(aus[i]))).ok());
        EXPECT_EQ(poll_all(*decoder).size(), 5u);
        const auto recorded = decodes(driver);
        ASSERT_EQ(recorded.size(), 5u);
        EXPECT_EQ(recorded[3].order, 12);
        EXPECT_EQ(recorded[4].order, 16);
        EXPECT_EQ(recorded[4].setup_slot, recorded[3].setup_slot);
        EXPECT_EQ(recorded[4].references.front(), recorded[2].setup_slot);
        for (std::int64_t reference : recorded[4].references) EXPECT_NE(reference, recorded[3].setup_slot);
    }
}

// The barriers around a decode only order memory: the picture's layer, which is the setup
// picture, stays in the DPB layout (moving it to the decode-destination layout is invalid usage
// when the DPB and output coincide); the copy back moves it to transfer source and back.
TEST_F(VulkanDecoderTest, DecodeKeepsThePictureInTheDpbLayout) {
    auto& driver = script({fv::video_gpu()});
    const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264");
    auto units = units_of(stream, false);
    auto decoder = open(config_for(Codec::H264));
    ASSERT_TRUE(decoder);
    const auto first = access_units(units, false).front();
    ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(first))).ok());
    const auto barriers = driver.calls_named("vkCmdPipelineBarrier2");
    // The initial move of every layer, the pair around the decode, the pair around the copy.
    ASSERT_EQ(barriers.size(), 5u);
    const auto layouts = [](const fv::RecordedCall& call) {
        return std::pair<std::uint64_t, std::uint64_t>{call.values[4 + 4], call.values[4 + 5]};
    };
    const std::pair<std::uint64_t, std::uint64_t> dpb{VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR,
                                                      VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR};
    EXPECT_EQ(layouts(barriers[1]), dpb);
    EXPECT_EQ(barriers[1].values[1], 1u);  // and the bitstream buffer's barrier
    EXPECT_EQ(barriers[1].values[4 + 2], VK_PIPELINE_STAGE_2_VIDEO_DECODE_BIT_KHR);
    EXPECT_EQ(layouts(barriers[2]), dpb);
    EXPECT_EQ(barriers[2].values[4 + 0], VK_PIPELINE_STAGE_2_VIDEO_DECODE_BIT_KHR);
    EXPECT_EQ(layouts(barriers[3]), (std::pair<std::uint64_t, std::uint64_t>{VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR,
                                                                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL}));
    EXPECT_EQ(layouts(barriers[4]), (std::pair<std::uint64_t, std::uint64_t>{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                                                           VK_IMAGE_LAYOUT_VIDEO_DECODE_DPB_KHR}));
    // The copy reads both planes of the picture's layer, tightly packed.
    const auto copies = driver.calls_named("vkCmdCopyImageToBuffer");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].values, (Values{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 2,
                                        VK_IMAGE_ASPECT_PLANE_0_BIT, 0, 0, 1, 0, 0, 0, 0, 0, 64, 48,
                                        VK_IMAGE_ASPECT_PLANE_1_BIT, 0, 0, 1, 64 * 48, 0, 0, 0, 0, 32, 24}));
    // The scope names only the setup picture, whose slot the decode activates.
    const auto scopes = driver.calls_named("vkCmdBeginVideoCodingKHR");
    ASSERT_EQ(scopes.size(), 2u);  // the reset, then the picture
    EXPECT_EQ(scopes[0].values, (Values{0, 0}));
    EXPECT_EQ(scopes[1].values, (Values{0, 1, static_cast<std::uint64_t>(-1), 0, 64, 48}));
    decoder.reset();
}

// Parameter sets from the configuration, in one packet with the picture, or spread over packets in
// either order: the session is made once both are there, and the first picture decodes.
TEST_F(VulkanDecoderTest, ParameterSetsMakeTheSessionHoweverTheyArrive) {
    const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264");
    const auto units = units_of(stream, false);
    const auto first = std::find_if(units.begin(), units.end(), [](const Unit& u) { return u.type == 7; });
    const Unit sps = *first;
    const Unit pps = *std::find_if(units.begin(), units.end(), [](const Unit& u) { return u.type == 8; });
    const Unit idr = *std::find_if(units.begin(), units.end(), [](const Unit& u) { return u.type == 5; });
    struct Case {
        const char* name;
        std::vector<Unit> config;
        std::vector<std::vector<Unit>> packets;
        bool session_at_open;
    };
    const std::vector<Case> cases = {
        {"both in the configuration", {sps, pps}, {{idr}}, true},
        {"SPS in the configuration, PPS in band", {sps}, {{pps, idr}}, false},
        {"all in one packet", {}, {{sps, pps, idr}}, false},
        {"three packets", {}, {{sps}, {pps}, {idr}}, false},
        {"PPS before SPS", {}, {{pps}, {sps}, {idr}}, false},
        {"SPS twice before the PPS", {}, {{sps, sps}, {pps, idr}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script({fv::video_gpu()});
        {
            auto decoder = open(config_for(Codec::H264, true, annex_b(c.config)));
            ASSERT_TRUE(decoder);
            EXPECT_EQ(decoder->session() != nullptr, c.session_at_open);
            for (const auto& p : c.packets) ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(p))).ok());
            ASSERT_NE(decoder->session(), nullptr);
            EXPECT_EQ(poll_all(*decoder).size(), 1u);
        }
        check_and_forget();
    }
}

// A PPS unit (nal_ref_idc 3) written from its fields: one slice group, pic_init_qs 26, no
// redundant picture count, and the tail only when a field of it is not its default.
Unit pps_unit(const codec::h264::VulkanH264Pps& p) {
    codec::testing::FieldWriter w;
    const auto se = [&](std::int32_t v) { w.ue(v > 0 ? static_cast<std::uint32_t>(2 * v - 1) : static_cast<std::uint32_t>(-2 * v)); };
    w.u(0x68, 8).ue(p.pic_parameter_set_id).ue(p.seq_parameter_set_id).u(p.entropy_coding_mode_flag, 1);
    w.u(p.bottom_field_pic_order_in_frame_present_flag, 1).ue(0);
    w.ue(p.num_ref_idx_l0_default_active - 1).ue(p.num_ref_idx_l1_default_active - 1);
    w.u(p.weighted_pred_flag, 1).u(p.weighted_bipred_idc, 2);
    se(p.pic_init_qp - 26);
    se(0);
    se(p.chroma_qp_index_offset);
    w.u(p.deblocking_filter_control_present_flag, 1).u(p.constrained_intra_pred_flag, 1).u(0, 1);
    if (p.transform_8x8_mode_flag || p.second_chroma_qp_index_offset != p.chroma_qp_index_offset) {
        w.u(p.transform_8x8_mode_flag, 1).u(0, 1);
        se(p.second_chroma_qp_index_offset);
    }
    return {w.unit(), 8};
}

// Parameter sets that change under the id in use are followed. A new SPS (another size, CABAC)
// brings a new session at its size: two real streams one after the other, each with SPS and PPS
// 0, come out each at its own size. A PPS changed between two P pictures brings new session
// parameters with it and keeps the session and its DPB: the P pictures after it still reference
// the pictures before it. HEVC and AV1 make a new session for a changed SPS or sequence header.
TEST_F(VulkanDecoderTest, ParameterSetsChangedUnderTheirIdAreFollowed) {
    const auto first = units_of(tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264"), false);
    {
        auto& driver = script({fv::video_gpu()});
        {
            auto decoder = open(config_for(Codec::H264));
            ASSERT_TRUE(decoder);
            std::vector<Unit> units = first;
            for (const char* name : {"h264/cabac_32x32.h264", "h264/qp10_chroma_offset_48x32.h264"}) {
                const auto more = units_of(tavrinel::testing::read_fixture(name), false);
                units.insert(units.end(), more.begin(), more.end());
            }
            for (const auto& au : access_units(units, false)) ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(au))).ok());
            const std::vector<VideoFrame> frames = poll_all(*decoder);
            ASSERT_EQ(frames.size(), 14u);
            EXPECT_EQ(frames[11].width, 64u);
            EXPECT_EQ(frames[12].width, 32u);
            EXPECT_EQ(frames[12].height, 32u);
            EXPECT_EQ(frames[13].width, 48u);
            EXPECT_EQ(frames[13].height, 32u);
            ASSERT_NE(frames[13].bytes(), nullptr);
            EXPECT_EQ(frames[13].bytes()->size(), 48u * 32 * 3 / 2);
        }
        const auto sessions = driver.calls_named("vkCreateVideoSessionKHR");
        ASSERT_EQ(sessions.size(), 3u);
        EXPECT_EQ(Values(sessions[1].values.begin() + 4, sessions[1].values.begin() + 6), (Values{32, 32}));
        EXPECT_EQ(Values(sessions[2].values.begin() + 4, sessions[2].values.begin() + 6), (Values{48, 32}));
        const auto recorded = decodes(driver);
        ASSERT_EQ(recorded.size(), 14u);
        EXPECT_EQ(driver.calls_named("vkCmdDecodeVideoKHR")[12].values[3], 32u);
        check_and_forget();
    }

    const auto original = codec::h264::VulkanH264Pps::parse(
        codec::h264::parse_nal_unit(std::find_if(first.begin(), first.end(), [](const Unit& u) { return u.type == 8; })->bytes)
            ->payload.span());
    ASSERT_TRUE(original.ok());
    codec::h264::VulkanH264Pps changed = original.value();
    changed.constrained_intra_pred_flag = true;
    changed.chroma_qp_index_offset += 2;
    changed.second_chroma_qp_index_offset -= 3;
    std::vector<std::vector<Unit>> packets = access_units(first, false);
    ASSERT_EQ(packets[0][1].bytes, pps_unit(original.value()).bytes);  // the writer writes the stream's PPS as it is
    packets[2].insert(packets[2].begin(), pps_unit(changed));          // before the second P picture
    auto& driver = script({fv::video_gpu()});
    {
        auto decoder = open(config_for(Codec::H264));
        ASSERT_TRUE(decoder);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(packets[i]))).ok());
            const auto& state = std::get<H264SessionState>(decoder->session()->state());
            // The stream's own PPS comes back before the next IDR picture (packet 5).
            EXPECT_EQ(state.pps, i >= 2 && i < 5 ? changed : original.value()) << i;
        }
        EXPECT_EQ(poll_all(*decoder).size(), 12u);
    }
    EXPECT_EQ(driver.calls_named("vkCreateVideoSessionKHR").size(), 1u);
    EXPECT_EQ(driver.calls_named("vkCreateVideoSessionParametersKHR").size(), 3u);
    const auto recorded = decodes(driver);
    ASSERT_EQ(recorded.size(), 12u);
    EXPECT_EQ(recorded[2].references, (std::vector<std::int64_t>{recorded[1].setup_slot, recorded[0].setup_slot}));
    check_and_forget();

    // HEVC: an IDR picture of 64x48 after one of 64x64, both with SPS 0.
    auto& hevc_driver = script({fv::video_gpu()});
    {
        auto decoder = open(config_for(Codec::Hevc));
        ASSERT_TRUE(decoder);
        for (const char* name : {"hevc/intra_64x64.hevc", "hevc/crop_50x38.hevc"}) {
            const auto au = access_units(units_of(tavrinel::testing::read_fixture(name), true), true)[0];
            ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(au))).ok());
        }
        const std::vector<VideoFrame> frames = poll_all(*decoder);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].width, 64u);
        EXPECT_EQ(frames[1].height, 48u);
    }
    EXPECT_EQ(hevc_driver.calls_named("vkCreateVideoSessionKHR").size(), 2u);
    check_and_forget();

    // AV1: two encoders' key frames one after the other, each behind its own sequence header; the
    // first encoder's repeated header makes no new session.
    auto& av1_driver = script({all_codecs()});
    {
        auto decoder = open(config_for(Codec::Av1));
        ASSERT_TRUE(decoder);
        for (const char* name : {"av1/libaom_key_64x64.obu", "av1/rav1e_key_64x64.obu"}) {
            ASSERT_TRUE(decoder->decode_packet(packet_of(tavrinel::testing::read_fixture(name))).ok());
        }
        EXPECT_EQ(poll_all(*decoder).size(), 4u);
    }
    EXPECT_EQ(av1_driver.calls_named("vkCreateVideoSessionKHR").size(), 2u);
}

// A picture handed out on the GPU by a session that a new SPS replaced can still be given back,
// once; the new session's pictures are given back as ever.
TEST_F(VulkanDecoderTest, PicturesOfAReplacedSessionCanBeGivenBack) {
    script({fv::video_gpu()});
    auto decoder = open(config_for(Codec::H264, false));
    ASSERT_TRUE(decoder);
    for (const char* name : {"vulkan_decode/h264_gop4_64x48.h264", "h264/cabac_32x32.h264"}) {
        const auto au = access_units(units_of(tavrinel::testing::read_fixture(name), false), false)[0];
        ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(au))).ok());
    }
    const std::vector<VideoFrame> frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_NE(frames[0].gpu(), nullptr);
    EXPECT_NE(frames[0].gpu()->pointer, frames[1].gpu()->pointer);
    EXPECT_TRUE(decoder->release_frame(frames[0]).ok());
    EXPECT_EQ(decoder->release_frame(frames[0]).error().kind(), DecodeKind::InvalidInput);
    EXPECT_TRUE(decoder->release_frame(frames[1]).ok());
}

// Pictures are read back from host-cached memory where the driver offers it (reading uncached
// memory is slow), invalidated before each read when that memory is not host-coherent; the bytes
// are the driver's pattern either way.
TEST_F(VulkanDecoderTest, PicturesAreReadBackFromHostCachedMemory) {
    constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    const struct {
        const char* name;
        VkMemoryPropertyFlags cached;
        std::size_t invalidations;  // per picture
    } cases[] = {
        {"cached, not coherent", kVisible | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, 1},
        {"cached and coherent", kVisible | VK_MEMORY_PROPERTY_HOST_CACHED_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0},
    };
    const auto stream = units_of(tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264"), false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fv::FakePhysicalDevice device = fv::video_gpu();
        device.memory_types = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, kVisible | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, c.cached};
        auto& driver = script({device});
        {
            auto decoder = open(config_for(Codec::H264));
            ASSERT_TRUE(decoder);
            for (const auto& au : access_units(stream, false)) ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(au))).ok());
            const std::vector<VideoFrame> frames = poll_all(*decoder);
            const std::vector<RecordedDecode> recorded = decodes(driver);
            ASSERT_EQ(frames.size(), 12u);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const auto want = pattern(64, 48, static_cast<std::uint32_t>(recorded[i].setup_slot), recorded[i].order);
                EXPECT_EQ(std::vector<std::uint8_t>(frames[i].bytes()->span().begin(), frames[i].bytes()->span().end()), want)
                    << i;
            }
        }
        std::vector<std::uint64_t> cached_sizes;
        for (const fv::RecordedCall& call : driver.calls_named("vkAllocateMemory")) {
            if (call.values[1] == 2) cached_sizes.push_back(call.values[0]);
        }
        ASSERT_EQ(cached_sizes.size(), 1u);  // the readback buffer's, and only it
        EXPECT_GE(cached_sizes[0], 64u * 48 * 3 / 2);
        EXPECT_EQ(driver.calls_named("vkInvalidateMappedMemoryRanges").size(), 12 * c.invalidations);
        check_and_forget();
    }
}

// Input the decoder does not take answers its status and leaves the decoder usable.
TEST_F(VulkanDecoderTest, RefusedInput) {
    const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264");
    const auto units = units_of(stream, false);
    const auto find = [&](std::uint8_t type) {
        return *std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.type == type; });
    };
    const Unit sps = find(7), pps = find(8), idr = find(5);
    const auto two_slices = tavrinel::testing::read_fixture("h264/two_slices_32x32.h264");

    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> packets;
        DecodeKind want;
    };
    const std::vector<Case> cases = {
        {"a slice before any parameter set", {annex_b({idr})}, DecodeKind::InvalidInput},
        {"a payload without a start code", {{0x65, 0x88, 0x84, 0x00}}, DecodeKind::InvalidInput},
        {"a payload of two bytes", {{0, 1}}, DecodeKind::InvalidInput},
        {"a picture of two slices", {two_slices}, DecodeKind::InvalidInput},
        {"a malformed SPS", {annex_b({Unit{{0x67}, 7}})}, DecodeKind::InvalidInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& driver = script({fv::video_gpu()});
        {
            auto decoder = open(config_for(Codec::H264));
            ASSERT_TRUE(decoder);
            Status<DecodeError> last;
            for (const auto& p : c.packets) last = decoder->decode_packet(packet_of(p));
            ASSERT_FALSE(last.ok());
            EXPECT_EQ(last.error().kind(), c.want);
            // Nothing of the refused picture was decoded: not even the first slice of a picture
            // of two, which alone would be a partial picture.
            EXPECT_TRUE(decodes(driver).empty());
            EXPECT_EQ(poll_all(*decoder).size(), 0u);
            // Still usable: a good IDR access unit decodes afterwards (the two-slice stream's
            // parameter sets made a session of its own size: that stream's picture is refused).
            if (decoder->session() == nullptr) {
                EXPECT_TRUE(decoder->decode_packet(packet_of(annex_b({sps, pps, idr}))).ok());
                EXPECT_EQ(poll_all(*decoder).size(), 1u);
            }
        }
        check_and_forget();
    }
}

// A slice is uploaded whole up to the bitstream buffer's 1 MiB once padded; one byte more is
// refused before anything is recorded.
TEST_F(VulkanDecoderTest, BitstreamBufferLimit) {
    auto& driver = script({fv::video_gpu()});
    const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264");
    const auto units = units_of(stream, false);
    const auto find = [&](std::uint8_t type) {
        return *std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.type == type; });
    };
    auto decoder = open(config_for(Codec::H264, true, annex_b({find(7), find(8)})));
    ASSERT_TRUE(decoder);
    // Slice data padded with bytes that are neither zero nor a start code.
    Unit fits = find(5);
    fits.bytes.resize(0x100000 - 3, 0x5A);
    Unit too_long = fits;
    too_long.bytes.push_back(0x5A);
    ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b({fits}))).ok());
    EXPECT_EQ(decodes(driver).back().range, 0x100000u);
    const auto refused = decoder->decode_packet(packet_of(annex_b({too_long})));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), DecodeKind::InvalidInput);
    EXPECT_EQ(decodes(driver).size(), 1u);
    decoder.reset();
}

// A failed driver call answers the decoder's backend failure (a lost device its lost-device kind)
// with the call that failed, whether it fails the session's one-time coding reset (the first
// picture) or a later picture's own decode; nothing stays in flight. Once the driver answers again
// the same packet decodes: a reset that failed is submitted again (the driver checks that no
// decode runs on a session never reset).
TEST_F(VulkanDecoderTest, DriverFailures) {
    struct Case {
        const char* call;
        VkResult result;
        DecodeKind want;
    };
    const std::vector<Case> cases = {
        {"vkMapMemory", VK_ERROR_MEMORY_MAP_FAILED, DecodeKind::BackendFailure},
        {"vkResetCommandBuffer", VK_ERROR_OUT_OF_DEVICE_MEMORY, DecodeKind::BackendFailure},
        {"vkBeginCommandBuffer", VK_ERROR_OUT_OF_HOST_MEMORY, DecodeKind::BackendFailure},
        {"vkEndCommandBuffer", VK_ERROR_OUT_OF_HOST_MEMORY, DecodeKind::BackendFailure},
        {"vkResetFences", VK_ERROR_OUT_OF_DEVICE_MEMORY, DecodeKind::BackendFailure},
        {"vkQueueSubmit2", VK_ERROR_OUT_OF_DEVICE_MEMORY, DecodeKind::BackendFailure},
        {"vkWaitForFences", VK_ERROR_DEVICE_LOST, DecodeKind::DeviceLost},
    };
    const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264");
    const auto aus = access_units(units_of(stream, false), false);
    const auto& first = aus[0];
    const std::vector<Unit> setup(first.begin(), first.end() - 1);
    for (const bool later_picture : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.call) + (later_picture ? " at a later picture" : " at the coding reset"));
            auto& driver = script({fv::video_gpu()});
            {
                auto decoder = open(config_for(Codec::H264));
                ASSERT_TRUE(decoder);
                ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(setup))).ok());  // the session is made
                if (later_picture) {
                    ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b({first.back()}))).ok());
                    ASSERT_EQ(poll_all(*decoder).size(), 1u);
                }
                const MediaPacket target = packet_of(annex_b(later_picture ? aus[1] : std::vector<Unit>{first.back()}));
                driver.fail(c.call, c.result);
                const auto failed = decoder->decode_packet(target);
                ASSERT_FALSE(failed.ok());
                EXPECT_EQ(failed.error().kind(), c.want);
                EXPECT_EQ(failed.error().step(), std::string_view(c.call));
                EXPECT_EQ(poll_all(*decoder).size(), 0u);
                if (c.want != DecodeKind::DeviceLost) {
                    driver.stop_failing(c.call);
                    ASSERT_TRUE(decoder->decode_packet(target).ok());
                    EXPECT_EQ(poll_all(*decoder).size(), 1u);
                }
            }
            check_and_forget();
        }
    }
}

// Pictures handed out on the GPU: the DPB image and the slot plus one. A slot whose picture the
// host holds is never decoded over: without release the stream stops at the first picture that
// needs such a slot; given back after each poll, the whole stream decodes.
TEST_F(VulkanDecoderTest, GpuPicturesHoldTheirSlotUntilReleased) {
    const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264");
    const auto aus = access_units(units_of(stream, false), false);
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "held");
        auto& driver = script({fv::video_gpu()});
        {
            auto decoder = open(config_for(Codec::H264, false));
            ASSERT_TRUE(decoder);
            std::size_t decoded = 0;
            std::vector<VideoFrame> held;
            Status<DecodeError> last;
            for (const auto& au : aus) {
                last = decoder->decode_packet(packet_of(annex_b(au)));
                if (!last.ok()) break;
                for (VideoFrame& frame : poll_all(*decoder)) {
                    const GpuFrameHandle* gpu = frame.gpu();
                    ASSERT_NE(gpu, nullptr);
                    EXPECT_EQ(gpu->kind, GpuFrameHandle::kPair);
                    EXPECT_EQ(gpu->pointer, reinterpret_cast<void*>(decoder->session()->resources().dpb.image));
                    EXPECT_EQ(static_cast<std::int64_t>(gpu->word) - 1, decodes(driver)[decoded].setup_slot);
                    ++decoded;
                    if (release) {
                        ASSERT_TRUE(decoder->release_frame(frame).ok());
                        const auto again = decoder->release_frame(frame);
                        ASSERT_FALSE(again.ok());
                        EXPECT_EQ(again.error().kind(), DecodeKind::InvalidInput);
                    } else {
                        held.push_back(std::move(frame));
                    }
                }
            }
            if (release) {
                EXPECT_TRUE(last.ok());
                EXPECT_EQ(decoded, 12u);
            } else {
                // Three slots (two references and the picture): the fourth picture finds none.
                ASSERT_FALSE(last.ok());
                EXPECT_EQ(last.error().kind(), DecodeKind::BackendFailure);
                EXPECT_EQ(last.error().step(), "DPB slot handed out");
                EXPECT_EQ(decoded, 3u);
            }
            EXPECT_TRUE(driver.calls_named("vkCmdCopyImageToBuffer").empty());
        }
        check_and_forget();
    }
}

// The PPS with other ids: its RBSP (after a header of `header` bytes) starts with
// ue(pic_parameter_set_id) and ue(seq_parameter_set_id), both 0 ("1", "1") in the fixtures; the
// rest is shifted along.
Unit pps_with_ids(const Unit& pps, std::size_t header, std::uint32_t pps_id, std::uint32_t sps_id) {
    std::string bits;
    for (std::size_t i = header; i < pps.bytes.size(); ++i) {
        for (int b = 7; b >= 0; --b) bits += ((pps.bytes[i] >> b) & 1) ? '1' : '0';
    }
    EXPECT_EQ(bits.substr(0, 2), "11");
    const auto ue = [](std::uint32_t v) {
        std::string code;
        for (std::uint32_t x = v + 1; x != 0; x >>= 1) code.insert(code.begin(), (x & 1) ? '1' : '0');
        return std::string(code.size() - 1, '0') + code;
    };
    bits = ue(pps_id) + ue(sps_id) + bits.substr(2, bits.find_last_of('1') - 1);
    bits.resize((bits.size() + 7) / 8 * 8, '0');
    Unit out{{pps.bytes.begin(), pps.bytes.begin() + static_cast<std::ptrdiff_t>(header)}, pps.type};
    for (std::size_t i = 0; i < bits.size(); i += 8) out.bytes.push_back(static_cast<std::uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
    return out;
}

// The session holds one SPS and one PPS: a PPS of another SPS cannot make it, and a slice of
// another PPS cannot be decoded with it.
TEST_F(VulkanDecoderTest, ParameterSetIdsMustAgree) {
    struct Case {
        Codec codec;
        const char* fixture;
        std::uint8_t sps, pps, idr;  // unit types
    };
    const Case cases[] = {{Codec::H264, "vulkan_decode/h264_gop4_64x48.h264", 7, 8, 5},
                          {Codec::Hevc, "hevc/intra_64x64.hevc", 33, 34, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const bool hevc = c.codec == Codec::Hevc;
        const auto units = units_of(tavrinel::testing::read_fixture(c.fixture), hevc);
        const auto find = [&](std::uint8_t type) {
            return *std::find_if(units.begin(), units.end(), [&](const Unit& u) { return u.type == type; });
        };
        const Unit sps = find(c.sps), pps = find(c.pps), idr = find(c.idr);
        const std::size_t header = hevc ? 2 : 1;
        auto& driver = script({fv::video_gpu()});
        {
            EXPECT_EQ(VulkanDecoder::open(config_for(c.codec, true, annex_b({sps, pps_with_ids(pps, header, 0, 1)})))
                          .error()
                          .kind(),
                      DecodeKind::InvalidInput);
            auto decoder = open(config_for(c.codec));
            ASSERT_TRUE(decoder);
            auto refused = decoder->decode_packet(packet_of(annex_b({sps, pps_with_ids(pps, header, 0, 1)})));
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().kind(), DecodeKind::InvalidInput);
            EXPECT_EQ(decoder->session(), nullptr);
            // The SPS still waits: a PPS of id 1 for it makes the session; the fixture's slices
            // name PPS 0.
            ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b({pps_with_ids(pps, header, 1, 0)}))).ok());
            ASSERT_NE(decoder->session(), nullptr);
            refused = decoder->decode_packet(packet_of(annex_b({idr})));
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().kind(), DecodeKind::InvalidInput);
            EXPECT_EQ(poll_all(*decoder).size(), 0u);
            EXPECT_TRUE(decodes(driver).empty());
        }
        check_and_forget();
    }
}

// What open refuses, and that nothing of a failed open survives.
TEST_F(VulkanDecoderTest, OpenFailures) {
    fv::FakePhysicalDevice no_video = fv::video_gpu();
    no_video.queue_families.pop_back();
    struct Case {
        const char* name;
        std::vector<fv::FakePhysicalDevice> machine;
        VideoDecodeConfig config;
        const char* loader;
        const char* failing_call;
        DecodeKind want;
        std::string_view step;  // the step the error names
    };
    VideoDecodeConfig reserved = config_for(Codec::H264);
    reserved.reserved = true;
    const auto hevc = tavrinel::testing::read_fixture("hevc/intra_64x64.hevc");
    const std::vector<Case> cases = {
        {"VP9", {fv::video_gpu()}, config_for(Codec::Vp9), nullptr, nullptr, DecodeKind::Unsupported, ""},
        {"reserved flag", {fv::video_gpu()}, reserved, nullptr, nullptr, DecodeKind::Unsupported, ""},
        {"no loader", {fv::video_gpu()}, config_for(Codec::H264), "libtavrinel-no-such-loader.so", nullptr,
         DecodeKind::Unsupported, "the Vulkan loader library could not be loaded"},
        {"no GPU decodes the codec", {no_video}, config_for(Codec::H264), nullptr, nullptr, DecodeKind::Unsupported,
         "vkGetPhysicalDeviceQueueFamilyProperties2"},
        {"no GPU decodes AV1", {fv::video_gpu()}, config_for(Codec::Av1), nullptr, nullptr, DecodeKind::Unsupported,
         "vkGetPhysicalDeviceQueueFamilyProperties2"},
        {"vkCreateDevice fails", {fv::video_gpu()}, config_for(Codec::H264), nullptr, "vkCreateDevice",
         DecodeKind::BackendFailure, "vkCreateDevice"},
        {"the session from the configuration fails", {fv::video_gpu()}, config_for(Codec::Hevc, true, hevc), nullptr,
         "vkCreateVideoSessionKHR", DecodeKind::BackendFailure, "vkCreateVideoSessionKHR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& driver = script(c.machine);
        if (c.failing_call != nullptr) driver.fail(c.failing_call, VK_ERROR_OUT_OF_DEVICE_MEMORY);
        auto opened = c.loader != nullptr ? VulkanDecoder::open(c.config, c.loader) : VulkanDecoder::open(c.config);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind(), c.want);
        EXPECT_EQ(opened.error().step(), c.step);
        if (c.config.codec == Codec::Vp9 || c.config.reserved) {
            EXPECT_TRUE(driver.calls().empty());
        }
        check_and_forget();
    }
}

// The configuration's description is kept as given (a zero time-base denominator included); an
// avcC record carries no Annex B parameter sets, so the session waits for in-band ones; after
// flush every packet answers Closed while decoded pictures can still be polled.
TEST_F(VulkanDecoderTest, DescriptionAvccAndClose) {
    script({fv::video_gpu()});
    const auto stream = tavrinel::testing::read_fixture("vulkan_decode/h264_gop4_64x48.h264");
    const auto first = access_units(units_of(stream, false), false).front();
    VideoDecodeConfig config = config_for(Codec::H264, true, {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE0, 0x00});
    config.time_base = {1, 0};
    config.width = 640;
    config.height = 360;
    auto decoder = open(config);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->session(), nullptr);
    EXPECT_EQ(decoder->stream_info().width, 640u);
    EXPECT_EQ(decoder->stream_info().time_base.den, 0u);
    EXPECT_EQ(decoder->stream_info().codec_config, config.codec_config);
    ASSERT_TRUE(decoder->push_packet(packet_of(annex_b(first))).ok());
    EXPECT_EQ(decoder->session()->shape().coded_width, 64u);
    ASSERT_TRUE(decoder->flush().ok());
    const auto closed = decoder->push_packet(packet_of(annex_b(first)));
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().kind(), DecodeKind::Closed);
    EXPECT_EQ(poll_all(*decoder).size(), 1u);
    decoder.reset();
}

// HEVC: IDR pictures decode into the first slot with the H.265 DPB slot and picture records;
// other pictures are refused as unsupported once their header was read, and a later IDR picture
// still decodes. Handed out on the GPU, an IDR picture holds its slot until it is given back.
TEST_F(VulkanDecoderTest, HevcIdrPictures) {
    auto& driver = script({fv::video_gpu()});
    const auto intra = units_of(tavrinel::testing::read_fixture("hevc/intra_64x64.hevc"), true);
    const auto ippp = units_of(tavrinel::testing::read_fixture("hevc/ippp_64x64.hevc"), true);
    {
        auto decoder = open(config_for(Codec::Hevc));
        ASSERT_TRUE(decoder);
        for (const auto& au : access_units(intra, true)) ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(au))).ok());
        // An IDR picture of two slice segments is refused whole, its first segment undecoded.
        Unit second_segment = intra[3];
        second_segment.bytes[2] &= 0x7F;  // first_slice_segment_in_pic_flag
        const auto split = decoder->decode_packet(packet_of(annex_b({intra[3], second_segment})));
        ASSERT_FALSE(split.ok());
        EXPECT_EQ(split.error().kind(), DecodeKind::InvalidInput);
        EXPECT_EQ(decodes(driver).size(), 2u);
        const auto trailing = access_units(ippp, true)[1];
        const auto refused = decoder->decode_packet(packet_of(annex_b(trailing)));
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().kind(), DecodeKind::Unsupported);
        ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b({intra[3]}))).ok());
        const auto frames = poll_all(*decoder);
        const auto recorded = decodes(driver);
        ASSERT_EQ(frames.size(), 3u);
        ASSERT_EQ(recorded.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(recorded[i].setup_slot, 0);
            EXPECT_TRUE(recorded[i].references.empty());
            EXPECT_EQ(recorded[i].range, padded(3 + intra[3 + (i % 2) * 4].bytes.size(), 256));
            const auto want = pattern(64, 64, 0, 0);
            EXPECT_EQ(std::vector<std::uint8_t>(frames[i].bytes()->span().begin(), frames[i].bytes()->span().end()), want);
        }
        const auto chains = driver.calls_named("vkCmdDecodeVideoKHR")[0].chains;
        EXPECT_EQ(chains[0], (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_DECODE_INFO_KHR,
                                                           VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_PICTURE_INFO_KHR}));
        EXPECT_EQ(chains[1], (std::vector<VkStructureType>{VK_STRUCTURE_TYPE_VIDEO_REFERENCE_SLOT_INFO_KHR,
                                                           VK_STRUCTURE_TYPE_VIDEO_DECODE_H265_DPB_SLOT_INFO_KHR}));
        EXPECT_EQ(driver.calls_named("vkCmdControlVideoCodingKHR").size(), 1u);
    }
    check_and_forget();

    script({fv::video_gpu()});
    {
        auto decoder = open(config_for(Codec::Hevc, false));
        ASSERT_TRUE(decoder);
        const auto aus = access_units(intra, true);
        ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(aus[0]))).ok());
        auto frame = poll_all(*decoder);
        ASSERT_EQ(frame.size(), 1u);
        const auto held = decoder->decode_packet(packet_of(annex_b(aus[1])));
        ASSERT_FALSE(held.ok());
        EXPECT_EQ(held.error().kind(), DecodeKind::BackendFailure);
        ASSERT_TRUE(decoder->release_frame(frame[0]).ok());
        ASSERT_TRUE(decoder->decode_packet(packet_of(annex_b(aus[1]))).ok());
        EXPECT_EQ(poll_all(*decoder).size(), 1u);
    }
    check_and_forget();
}

// AV1: shown key frames of one tile, each a temporal unit of a delimiter, a sequence header and
// one frame OBU, decode into the first slot with the frame's order hint and the tile behind the
// frame header; a frame split into a frame header and a tile group is refused as unsupported.
TEST_F(VulkanDecoderTest, Av1KeyFrames) {
    const std::pair<const char*, std::size_t> cases[] = {
        {"libaom_key_64x64", 3}, {"rav1e_key_64x64", 1}, {"svtav1_key_64x64", 1}};
    for (const auto& [name, count] : cases) {
        SCOPED_TRACE(name);
        auto& driver = script({all_codecs()});
        const auto stream = tavrinel::testing::read_fixture(std::string("av1/") + name + ".obu");
        {
            auto decoder = open(config_for(Codec::Av1));
            ASSERT_TRUE(decoder);
            ASSERT_TRUE(decoder->decode_packet(packet_of(stream)).ok());
            const auto frames = poll_all(*decoder);
            const auto recorded = decodes(driver);
            ASSERT_EQ(frames.size(), count);
            ASSERT_EQ(recorded.size(), count);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(recorded[i].setup_slot, 0);
                EXPECT_TRUE(recorded[i].references.empty());
                EXPECT_EQ(recorded[i].range % 256, 0u);
                const auto want = pattern(64, 64, 0, recorded[i].order);
                EXPECT_EQ(std::vector<std::uint8_t>(frames[i].bytes()->span().begin(), frames[i].bytes()->span().end()),
                          want);
            }
            // The frame OBU's type rewritten to a frame header: refused.
            std::vector<std::uint8_t> split = stream;
            for (std::size_t i = 0; i + 1 < split.size(); ++i) {
                if (split[i] == 0x32) {  // OBU_FRAME with a size field, the first after the header
                    split[i] = 0x1A;
                    break;
                }
            }
            const auto refused = decoder->decode_packet(packet_of(split));
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().kind(), DecodeKind::Unsupported);
        }
        check_and_forget();
    }
}

// Each codec's stream on each driver profile shaped after a real driver, with pictures read back
// into memory and kept on the GPU. Where the decode family takes no copies (RADV, ANV) the copy
// runs on another family, the picture handed over and back; where the driver keeps decoded pictures
// apart from the DPB (RADV), the decoder, which decodes into its DPB slots, answers Unsupported at
// the first picture. Every picture that decodes is the driver's pattern of its slot and order.
TEST_F(VulkanDecoderTest, EachCodecOnEachDriverProfile) {
    struct Stream {
        Codec codec;
        const char* fixture;
        std::uint32_t width;
        std::uint32_t height;
        std::size_t pictures;
    };
    const Stream streams[] = {
        {Codec::H264, "vulkan_decode/h264_gop4_64x48.h264", 64, 48, 12},
        {Codec::Hevc, "hevc/intra_64x64.hevc", 64, 64, 2},
        // One key frame a packet: a packet's pictures all come out before any goes back.
        {Codec::Av1, "av1/rav1e_key_64x64.obu", 64, 64, 1},
    };
    for (const std::string& name : fv::profile_names()) {
        const bool coincide = name != "radv";
        for (const Stream& stream : streams) {
            for (const bool cpu_output : {true, false}) {
                SCOPED_TRACE(name + " " + stream.fixture + (cpu_output ? " to memory" : " on the GPU"));
                auto& driver = script({*fv::profile_by_name(name)});
                const auto packets = packets_of(tavrinel::testing::read_fixture(stream.fixture), stream.codec);
                {
                    auto decoder = open(config_for(stream.codec, cpu_output));
                    ASSERT_TRUE(decoder);
                    std::vector<VideoFrame> frames;
                    for (const auto& packet : packets) {
                        const auto decoded = decoder->decode_packet(packet_of(packet));
                        if (!coincide) {
                            ASSERT_FALSE(decoded.ok());
                            EXPECT_EQ(decoded.error().kind(), DecodeKind::Unsupported);
                            break;
                        }
                        ASSERT_TRUE(decoded.ok()) << decoded.error().message();
                        // Pictures on the GPU hold their slots: each goes back before the next.
                        for (VideoFrame& frame : poll_all(*decoder)) {
                            if (!cpu_output) {
                                ASSERT_TRUE(decoder->release_frame(frame).ok());
                            }
                            frames.push_back(std::move(frame));
                        }
                    }
                    const auto recorded = decodes(driver);
                    ASSERT_EQ(frames.size(), coincide ? stream.pictures : 0u);
                    ASSERT_EQ(recorded.size(), frames.size());
                    for (std::size_t i = 0; cpu_output && i < frames.size(); ++i) {
                        const auto want = pattern(stream.width, stream.height,
                                                  static_cast<std::uint32_t>(recorded[i].setup_slot), recorded[i].order);
                        ASSERT_NE(frames[i].bytes(), nullptr);
                        EXPECT_EQ(std::vector<std::uint8_t>(frames[i].bytes()->span().begin(), frames[i].bytes()->span().end()),
                                  want) << i;
                    }
                }
                check_and_forget();
            }
        }
    }
}

}  // namespace
}  // namespace tavrinel::decoder::vulkan

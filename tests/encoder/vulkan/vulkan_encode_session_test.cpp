// The Vulkan encoder end to end against the scripted video driver: opening on each codec and the
// open's refusals and failures, the frames' recorded commands and structures, the packets (the
// driver's parameter sets in front of its payload), and every failure of a frame's way.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "encoder/encoder_support_probe.hpp"
#include "encoder/vulkan/scripted_encode.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

using Kind = EncodeError::Kind;

std::unique_ptr<VulkanEncodeSession> open_session(const VideoEncodeConfig& config) {
    auto opened = VulkanEncodeSession::open(config);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message());
    return opened.ok() ? std::move(opened).value() : nullptr;
}

std::vector<MediaPacket> poll_all(VulkanEncodeSession& session) {
    std::vector<MediaPacket> packets;
    while (auto packet = session.poll_packet().value()) packets.push_back(std::move(*packet));
    return packets;
}

std::uint32_t operation_of(Codec codec) {
    return codec == Codec::H264   ? VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR
           : codec == Codec::Hevc ? VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR
                                  : VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR;
}

TEST_F(ScriptedEncode, EachCodecEncodesGroupsOfPicturesIntoPackets) {
    for (const Codec codec : {Codec::H264, Codec::Hevc, Codec::Av1}) {
        SCOPED_TRACE(static_cast<int>(codec));
        auto& driver = script({fv::encode_gpu()});
        driver.script_encodes({{700, {}, 0, 1}, {300, {}, 0, 1}, {500, {}, 0, 1}, {200, {}, 0, 1}});
        {
            auto session = open_session(encode_config(codec, 1280, 720, 3));
            ASSERT_NE(session, nullptr);
            EXPECT_EQ(session->stream_info().codec, codec);
            EXPECT_EQ(session->stream_info().width, 1280u);
            EXPECT_TRUE(session->stream_info().codec_config.empty());
            EXPECT_EQ(session->dpb_slots(), 4u);
            EXPECT_FALSE(session->encoded_parameters().empty());
            EXPECT_FALSE(session->poll_packet().value().has_value());
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(session->encode(nv12_frame(1280, 720, 7 + i)).ok());
            const std::vector<MediaPacket> packets = poll_all(*session);
            ASSERT_EQ(packets.size(), 4u);
            const std::uint32_t sizes[] = {700, 300, 500, 200};
            for (std::uint32_t i = 0; i < 4; ++i) {
                const bool key = i % 3 == 0;
                std::vector<std::uint8_t> expected = session->encoded_parameters();
                const auto payload = fv::fake_encoded_payload(operation_of(codec), key, i, sizes[i]);
                expected.insert(expected.end(), payload.begin(), payload.end());
                EXPECT_EQ(std::vector<std::uint8_t>(packets[i].payload.span().begin(), packets[i].payload.span().end()), expected) << i;
                EXPECT_EQ(packets[i].keyframe, key) << i;
                EXPECT_EQ(packets[i].pts, 7 + i);
                EXPECT_EQ(packets[i].dts, 7 + i);
                EXPECT_EQ(packets[i].duration, 1);
                EXPECT_EQ(packets[i].stream_id, 0u);
            }
            // One reset (and rate-control set) before the first frame only.
            const auto controls = driver.calls_named("vkCmdControlVideoCodingKHR");
            ASSERT_EQ(controls.size(), 1u);
            EXPECT_EQ(controls[0].values[0], VK_VIDEO_CODING_CONTROL_RESET_BIT_KHR |
                                                 VK_VIDEO_CODING_CONTROL_ENCODE_RATE_CONTROL_BIT_KHR);
            // Slots 0, 1, 2 then a key picture in 0 again; each P picture refers to the one before.
            const auto encodes = driver.calls_named("vkCmdEncodeVideoKHR");
            ASSERT_EQ(encodes.size(), 4u);
            const std::uint64_t setup[] = {0, 1, 2, 0};
            for (std::uint32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(encodes[i].values[5], setup[i]) << i;
                EXPECT_EQ(encodes[i].values[6], i % 3 == 0 ? 0u : 1u) << i;
                if (i % 3 != 0) {
                    EXPECT_EQ(encodes[i].values[7], setup[i - 1]) << i;
                }
            }
            EXPECT_TRUE(session->finish().ok());
            EXPECT_EQ(session->encode(nv12_frame(1280, 720, 20)).error().kind(), Kind::Closed);
        }
        check_and_forget();
    }
}

TEST_F(ScriptedEncode, OpenRefusesWhatTheBackendOrTheDriverCannotTake) {
    struct Case {
        const char* name;
        VideoEncodeConfig config;
        void (*adjust)(fv::FakePhysicalDevice&);
        std::optional<Kind> kind;  // none: the open succeeds
    };
    auto config = [](Codec codec, std::uint32_t w, std::uint32_t h) { return encode_config(codec, w, h); };
    auto bgra = config(Codec::H264, 1280, 720);
    bgra.input_format = PixelFormat::Bgra;
    auto on_device = config(Codec::H264, 1280, 720);
    on_device.cpu_upload = 0;
    auto no_interval = config(Codec::H264, 1280, 720);
    no_interval.keyframe_interval = 0;
    auto vp9 = config(Codec::Vp9, 1280, 720);
    const auto none = [](fv::FakePhysicalDevice&) {};
    const Case cases[] = {
        {"keyframe interval 0", no_interval, none, Kind::InvalidInput},
        {"BGRA input", bgra, none, Kind::Unsupported},
        {"frames on a device", on_device, none, Kind::Unsupported},
        {"a codec the backend lacks", vp9, none, Kind::Unsupported},
        {"one pixel wider than the driver's maximum", config(Codec::H264, 4112, 720),
         [](fv::FakePhysicalDevice& d) { d.codecs[0].max_coded_extent = {4096, 4096}; }, Kind::InvalidInput},
        {"not a multiple of the granularity", config(Codec::Av1, 1288, 720),
         [](fv::FakePhysicalDevice& d) { d.codecs[2].picture_access_granularity = {16, 16}; }, Kind::InvalidInput},
        {"H.264 1080 lines", config(Codec::H264, 1920, 1080), none, Kind::InvalidInput},
        {"H.264 1088 lines opens", config(Codec::H264, 1920, 1088), none, std::nullopt},
        {"HEVC 1366 wide", config(Codec::Hevc, 1366, 768),
         [](fv::FakePhysicalDevice& d) { d.codecs[1].picture_access_granularity = {2, 2}; }, Kind::InvalidInput},
        {"minimum extent not macroblock-aligned", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) { d.codecs[0].min_coded_extent = {8, 8}; }, Kind::Unsupported},
        {"no encode family", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) { d.queue_families[1].video_operations = 0; }, Kind::Unsupported},
        {"only HEVC encode, asked H.264", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) { d.queue_families[1].video_operations = VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR; },
         Kind::Unsupported},
        {"an encode family that takes no copies", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) { d.queue_families[1].flags = VK_QUEUE_VIDEO_ENCODE_BIT_KHR; }, Kind::Unsupported},
        {"no AV1 encode extension fails every codec", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) { std::erase(d.extensions, std::string("VK_KHR_video_encode_av1")); },
         Kind::BackendFailure},
        {"no source picture format", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) { d.codecs[0].format_usage = VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR; },
         Kind::Unsupported},
        {"a size beyond the driver's highest level", config(Codec::H264, 4096, 2304),
         [](fv::FakePhysicalDevice& d) { d.codecs[0].encode_max_level = STD_VIDEO_H264_LEVEL_IDC_4_0; }, Kind::InvalidInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fv::FakePhysicalDevice device = fv::encode_gpu();
        c.adjust(device);
        script({device});
        auto opened = VulkanEncodeSession::open(c.config);
        if (!c.kind) {
            EXPECT_TRUE(opened.ok());
        } else {
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().kind(), *c.kind);
        }
        opened = Err(EncodeError::closed());
        check_and_forget();
    }
}

// Every failed call of the open answers BackendFailure (a missing command Unsupported), and the
// open destroys all it made.
TEST_F(ScriptedEncode, EveryFailedCallOfTheOpenLeavesNothingBehind) {
    const char* calls[] = {"vkGetPhysicalDeviceVideoCapabilitiesKHR", "vkCreateDevice", "vkCreateVideoSessionKHR",
                           "vkGetVideoSessionMemoryRequirementsKHR", "vkAllocateMemory", "vkBindVideoSessionMemoryKHR",
                           "vkCreateVideoSessionParametersKHR", "vkGetEncodedVideoSessionParametersKHR",
                           "vkCreateImage", "vkBindImageMemory", "vkCreateImageView", "vkCreateBuffer",
                           "vkBindBufferMemory", "vkCreateCommandPool", "vkAllocateCommandBuffers", "vkCreateFence",
                           "vkCreateQueryPool"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        auto& driver = script({fv::encode_gpu()});
        driver.fail(call, VK_ERROR_OUT_OF_DEVICE_MEMORY);
        auto opened = VulkanEncodeSession::open(encode_config(Codec::Hevc, 1280, 720));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
        check_and_forget();
    }
    auto& driver = script({fv::encode_gpu()});
    driver.hide_device_command("vkCmdEncodeVideoKHR");
    // The layer would answer the look-up with its own command, so it is left out.
    fv::WithoutValidationLayer no_layer;
    auto opened = VulkanEncodeSession::open(encode_config(Codec::H264, 1280, 720));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), Kind::Unsupported);
}

// A device lost while the probe opens the encoder is a failure of the backend in the probe's
// record, as every other failed driver call is (status 2 at the C boundary, not "unavailable").
TEST_F(ScriptedEncode, TheProbeCountsADeviceLostAtOpenAsABackendFailure) {
    auto& driver = script({fv::encode_gpu()});
    driver.fail("vkCreateDevice", VK_ERROR_DEVICE_LOST);
    const auto entries = probe_encoder_support(Codec::H264, 64, 64);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[3], (BackendSupport{true, 1, EncodeBackend::Vulkan}));
    check_and_forget();
}

TEST_F(ScriptedEncode, OpenSizesTheDpbAndRateControlFromTheDriver) {
    struct Case {
        const char* name;
        Codec codec;
        std::uint32_t keyframe_interval;
        std::uint32_t driver_slots;
        std::uint32_t references;
        std::uint32_t active_references;
        std::uint32_t expected_slots;
    };
    const Case cases[] = {
        {"sixteen slots", Codec::H264, 30, 16, 1, 2, 4},
        {"two slots", Codec::Hevc, 30, 2, 1, 2, 2},
        {"every frame key", Codec::Av1, 1, 16, 1, 2, 1},
        {"no P-picture references", Codec::H264, 30, 16, 0, 2, 1},
        {"no reference pictures at all: no DPB", Codec::Hevc, 30, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fv::FakePhysicalDevice device = fv::encode_gpu();
        for (auto& codec : device.codecs) {
            codec.max_dpb_slots = c.driver_slots;
            codec.encode_reference_count = c.references;
            codec.max_active_reference_pictures = c.active_references;
        }
        script({device});
        {
            auto session = open_session(encode_config(c.codec, 1920, 1088, c.keyframe_interval));
            ASSERT_NE(session, nullptr);
            EXPECT_EQ(session->dpb_slots(), c.expected_slots);
            EXPECT_EQ(session->inter_allowed(), c.expected_slots > 1);
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(session->encode(nv12_frame(1920, 1088, i)).ok());
            for (const MediaPacket& p : poll_all(*session)) EXPECT_EQ(p.keyframe, c.expected_slots == 1 || p.pts == 0);
        }
        check_and_forget();
    }

    auto with_override = encode_config(Codec::H264, 1920, 1088);
    with_override.rate_control = RateControlOverride{1, 500000, 4000000};
    const EncodeRateControl cbr = choose_rate_control(EncodeCodec::H264, true, with_override);
    EXPECT_EQ(cbr, (EncodeRateControl{true, 4000000, 4000000, 30, 1, 1000}));
    with_override.time_base_den = 90000;  // a clock: the rate controller is told the assumed rate
    EXPECT_EQ(choose_rate_control(EncodeCodec::H264, true, with_override),
              (EncodeRateControl{true, 4000000, 4000000, 60, 1, 1000}));
    EXPECT_FALSE(choose_rate_control(EncodeCodec::Hevc, true, with_override).enabled);
    EXPECT_FALSE(choose_rate_control(EncodeCodec::H264, false, with_override).enabled);
    EXPECT_EQ(encode_bitstream_size(1920, 1080, 1), 6286336u);
    EXPECT_EQ(encode_bitstream_size(1920, 1080, 256), 6286336u);
    EXPECT_EQ(encode_bitstream_size(16, 16, 0), 16u * 16 * 3 + 65536);

    // An H.264 session with CBR names it in every coding scope and codes slices without a QP.
    auto& driver = script({fv::encode_gpu()});
    {
        auto session = open_session(with_override);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->encode(nv12_frame(1920, 1088, 0)).ok());
    }
    EXPECT_EQ(driver.calls_named("vkCmdBeginVideoCodingKHR").size(), 2u);
}

TEST_F(ScriptedEncode, FramesThatCannotBeEncodedAndFailedFrames) {
    auto& driver = script({fv::encode_gpu()});
    auto session = open_session(encode_config(Codec::H264, 1280, 720));
    ASSERT_NE(session, nullptr);
    VideoFrame gpu;
    gpu.width = 1280;
    gpu.height = 720;
    gpu.storage = GpuFrameHandle{};
    EXPECT_EQ(session->encode(gpu).error().kind(), Kind::Unsupported);
    EXPECT_EQ(session->encode(nv12_frame(1280, 704, 0)).error().kind(), Kind::InvalidInput);
    EXPECT_EQ(session->encode(nv12_frame(1280, 720, 0, 0, 1382399)).error().kind(), Kind::InvalidInput);
    // A longer payload (a BGRA frame's) is read as NV12 from its start.
    ASSERT_TRUE(session->encode(nv12_frame(1280, 720, 0, 0, 3686400)).ok());

    // A failed encode status, no bytes, then a count beyond the buffer (cut to it).
    driver.script_encodes({{1000, {}, 0, 1}, {1000, std::nullopt, 0, -1}, {1000, 0u, 0, 1}, {1000, 0xFFFFFFFFu, 0, 1}});
    ASSERT_TRUE(session->encode(nv12_frame(1280, 720, 1)).ok());
    EXPECT_EQ(session->encode(nv12_frame(1280, 720, 2)).error().kind(), Kind::BackendFailure);
    EXPECT_EQ(session->encode(nv12_frame(1280, 720, 3)).error().kind(), Kind::BackendFailure);
    ASSERT_TRUE(session->encode(nv12_frame(1280, 720, 4)).ok());
    driver.fail("vkQueueSubmit2", VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(session->encode(nv12_frame(1280, 720, 5)).error().kind(), Kind::DeviceLost);
    const std::vector<MediaPacket> packets = poll_all(*session);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].pts, 4);
    EXPECT_EQ(packets[2].payload.size(), session->encoded_parameters().size() + session->bitstream_size());
    // The frames after the lost ones keep the GOP's count: frame 4 is still predicted.
    EXPECT_FALSE(packets[2].keyframe);
    session.reset();
}

TEST_F(ScriptedEncode, TestFrameIsOneGrayPictureAtTheSmallestSize) {
    fv::FakePhysicalDevice device = fv::encode_gpu();
    device.codecs[0].min_coded_extent = {64, 48};
    auto& driver = script({device});
    driver.script_encodes({{321, {}, 0, 1}});
    auto frame = encode_vulkan_test_frame();
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(frame.value().width, 64u);
    EXPECT_EQ(frame.value().height, 48u);
    const auto payload = fv::fake_encoded_payload(VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR, true, 0, 321);
    ASSERT_GT(frame.value().bytes.size(), payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame.value().bytes.end() - 321));
    // An intra-only session: one slot, no reference ever named.
    for (const auto& call : driver.calls_named("vkCreateVideoSessionKHR")) EXPECT_EQ(call.values[6], 1u);
    check_and_forget();

    device.codecs[0].min_coded_extent = {0, 0};
    script({device});
    EXPECT_EQ(encode_vulkan_test_frame().error().kind(), Kind::Unsupported);
}

}  // namespace
}  // namespace tavrinel::encoder::vulkan

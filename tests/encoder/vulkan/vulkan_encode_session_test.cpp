// The Vulkan encoder end to end against the scripted video driver: opening on each codec and the
// open's refusals and failures, the frames' recorded commands and structures, the packets (the
// driver's parameter sets in front of its payload), and every failure of a frame's way.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "encoder/encoder_support_probe.hpp"
#include "encoder/vulkan/scripted_encode.hpp"
#include "fakes/vulkan/driver_profiles.hpp"
#include "fakes/vulkan/fake_vulkan_objects.hpp"

namespace tavrinel::encoder::vulkan {
namespace {

using Kind = EncodeError::Kind;

// Opens a session and hands over its ownership. A refused open is recorded as a test failure with
// the driver's message, but the helper cannot stop its caller, so it returns null and each caller
// must check for null before using the session.
std::unique_ptr<VulkanEncodeSession> open_session(const VideoEncodeConfig& config) {
    auto opened = VulkanEncodeSession::open(config);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message());
    return opened.ok() ? std::move(opened).value() : nullptr;
}

// Drains the session by polling until it answers with an empty optional. Packets come back in the
// order the session hands them out, which is what lets the tests compare packet i with frame i.
std::vector<MediaPacket> poll_all(VulkanEncodeSession& session) {
    std::vector<MediaPacket> packets;
    while (auto packet = session.poll_packet().value()) packets.push_back(std::move(*packet));
    return packets;
}

// Gives the codec operation bit that the fake payload generator takes. The last branch catches
// whatever is neither H.264 nor HEVC, so a codec such as VP9 would come out as AV1; call it with
// the three codecs the backend encodes.
std::uint32_t operation_of(Codec codec) {
    return codec == Codec::H264   ? VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR
           : codec == Codec::Hevc ? VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR
                                  : VK_VIDEO_CODEC_OPERATION_ENCODE_AV1_BIT_KHR;
}

// Runs a whole group of pictures and the start of the next one through each codec. With a keyframe
// interval of 3, four frames come out as key, predicted, predicted, key.
TEST_F(ScriptedEncode, EachCodecEncodesGroupsOfPicturesIntoPackets) {
    for (const Codec codec : {Codec::H264, Codec::Hevc, Codec::Av1}) {
        SCOPED_TRACE(static_cast<int>(codec));
        // Each codec gets a freshly scripted driver, so the call counts below cover this session
        // alone.
        auto& driver = script({fv::encode_gpu()});
        // One entry per encode, used in order: the payload's size in bytes, an optional override
        // of the byte count the feedback reports, the offset at which the payload starts in the
        // bitstream buffer, and the encode status, where a negative value is a failure.
        driver.script_encodes({{700, {}, 0, 1}, {300, {}, 0, 1}, {500, {}, 0, 1}, {200, {}, 0, 1}});
        {
            auto session = open_session(encode_config(codec, 1280, 720, 3));
            ASSERT_NE(session, nullptr);
            EXPECT_EQ(session->stream_info().codec, codec);
            EXPECT_EQ(session->stream_info().width, 1280u);
            // The stream info carries no codec configuration because the parameter sets travel
            // inside the packets themselves, as the comparison below shows.
            EXPECT_TRUE(session->stream_info().codec_config.empty());
            EXPECT_EQ(session->dpb_slots(), 4u);
            EXPECT_FALSE(session->encoded_parameters().empty());
            // Polling before the first frame is no error: the result holds a value, and that value
            // is an empty optional.
            EXPECT_FALSE(session->poll_packet().value().has_value());
            // Timestamps start at 7 rather than 0, so a session that numbered the packets itself
            // instead of passing on the frame's timestamp would be noticed.
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(session->encode(nv12_frame(1280, 720, 7 + i)).ok());
            const std::vector<MediaPacket> packets = poll_all(*session);
            ASSERT_EQ(packets.size(), 4u);
            const std::uint32_t sizes[] = {700, 300, 500, 200};
            for (std::uint32_t i = 0; i < 4; ++i) {
                // Frames 0 and 3 open a group, 1 and 2 are predicted.
                const bool key = i % 3 == 0;
                // The parameter sets stand in front of each packet, predicted pictures included,
                // so packet 1 is the sets followed by 300 payload bytes. A decoder can then start
                // at any key packet without a separate configuration.
                std::vector<std::uint8_t> expected = session->encoded_parameters();
                const auto payload = fv::fake_encoded_payload(operation_of(codec), key, i, sizes[i]);
                expected.insert(expected.end(), payload.begin(), payload.end());
                EXPECT_EQ(std::vector<std::uint8_t>(packets[i].payload.span().begin(), packets[i].payload.span().end()), expected) << i;
                EXPECT_EQ(packets[i].keyframe, key) << i;
                EXPECT_EQ(packets[i].pts, 7 + i);
                // Decode time equals presentation time because pictures only refer backwards and
                // are coded in the order they arrive.
                EXPECT_EQ(packets[i].dts, 7 + i);
                EXPECT_EQ(packets[i].duration, 1);
                EXPECT_EQ(packets[i].stream_id, 0u);
            }
            // One reset (and rate-control set) before the first frame only.
            const auto controls = driver.calls_named("vkCmdControlVideoCodingKHR");
            // Frame 3 is a key picture too, yet it must not bring a second control command:
            // starting a new group does not reset the session.
            ASSERT_EQ(controls.size(), 1u);
            EXPECT_EQ(controls[0].values[0], VK_VIDEO_CODING_CONTROL_RESET_BIT_KHR |
                                                 VK_VIDEO_CODING_CONTROL_ENCODE_RATE_CONTROL_BIT_KHR);
            // Slots 0, 1, 2 then a key picture in 0 again; each P picture refers to the one before.
            const auto encodes = driver.calls_named("vkCmdEncodeVideoKHR");
            ASSERT_EQ(encodes.size(), 4u);
            // In the recorded encode command, value 5 is the slot the picture is reconstructed
            // into, value 6 the number of references and value 7 the first reference's slot. Frame
            // 2, for example, is set up in slot 2 with one reference, slot 1.
            const std::uint64_t setup[] = {0, 1, 2, 0};
            for (std::uint32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(encodes[i].values[5], setup[i]) << i;
                EXPECT_EQ(encodes[i].values[6], i % 3 == 0 ? 0u : 1u) << i;
                // A key picture has no reference, so there is no slot to compare for it.
                if (i % 3 != 0) {
                    EXPECT_EQ(encodes[i].values[7], setup[i - 1]) << i;
                }
            }
            // Finishing succeeds with nothing left to poll, and it is final: a frame offered
            // afterwards is refused as closed, even though its size and format are right.
            EXPECT_TRUE(session->finish().ok());
            EXPECT_EQ(session->encode(nv12_frame(1280, 720, 20)).error().kind(), Kind::Closed);
        }
        // The session has to be destroyed before this check, hence the inner block around it. With
        // the session still alive, its Vulkan objects would still exist here.
        check_and_forget();
    }
}

// Each codec on each driver profile shaped after a real driver, at 1280 x 720, which ANV's HEVC
// granularity (64 x 64) and RADV's AV1 one (64 x 16) do not divide. Where the encode family takes no copies (RADV, ANV), each frame's upload
// runs on a copy family and the encode waits for it through a semaphore; what a driver cannot
// encode is refused as unsupported: RADV's HEVC minimum width of 130 is no multiple of 16, ANV
// offers no AV1 encode on this generation.
TEST_F(ScriptedEncode, EachCodecOnEachDriverProfile) {
    // When refused is empty the open must succeed and four frames must encode; otherwise the open
    // itself must fail with that kind.
    struct Case {
        const char* profile;
        Codec codec;
        std::optional<Kind> refused;
    };
    const Case cases[] = {
        {"radv", Codec::H264, std::nullopt},     {"radv", Codec::Hevc, Kind::Unsupported},
        {"radv", Codec::Av1, std::nullopt},      {"anv", Codec::H264, std::nullopt},
        {"anv", Codec::Hevc, std::nullopt},      {"anv", Codec::Av1, Kind::Unsupported},
        {"nvidia", Codec::H264, std::nullopt},   {"nvidia", Codec::Hevc, std::nullopt},
        {"nvidia", Codec::Av1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(static_cast<int>(c.codec)));
        // The profile look-up is dereferenced without a test, so the names in the table must be
        // ones the profiles know.
        auto& driver = script({*fv::profile_by_name(c.profile)});
        driver.script_encodes({{700, {}, 0, 1}, {300, {}, 0, 1}, {500, {}, 0, 1}, {200, {}, 0, 1}});
        {
            auto opened = VulkanEncodeSession::open(encode_config(c.codec, 1280, 720, 3));
            if (c.refused) {
                ASSERT_FALSE(opened.ok());
                EXPECT_EQ(opened.error().kind(), *c.refused);
            } else {
                ASSERT_TRUE(opened.ok()) << opened.error().message();
                VulkanEncodeSession& session = *opened.value();
                for (int i = 0; i < 4; ++i) ASSERT_TRUE(session.encode(nv12_frame(1280, 720, i, 3)).ok());
                const std::vector<MediaPacket> packets = poll_all(session);
                ASSERT_EQ(packets.size(), 4u);
                const std::uint32_t sizes[] = {700, 300, 500, 200};
                for (std::uint32_t i = 0; i < 4; ++i) {
                    // The payload check is the same on each driver: whichever queue family did the
                    // upload, the packets must hold the sets and then the scripted bytes.
                    std::vector<std::uint8_t> expected = session.encoded_parameters();
                    const auto payload = fv::fake_encoded_payload(operation_of(c.codec), i % 3 == 0, i, sizes[i]);
                    expected.insert(expected.end(), payload.begin(), payload.end());
                    EXPECT_EQ(std::vector<std::uint8_t>(packets[i].payload.span().begin(), packets[i].payload.span().end()),
                              expected) << i;
                }
                // Submissions that wait for a semaphore: each frame's encode, after its upload.
                std::size_t waiting = 0;
                // Value 1 of a recorded submission is its number of wait semaphores. Summing over
                // all submissions gives 4 when each of the four frames has exactly one wait, and 0
                // when upload and encode need no semaphore between them.
                for (const auto& submit : driver.calls_named("vkQueueSubmit2")) waiting += submit.values[1];
                EXPECT_EQ(waiting, std::string(c.profile) == "nvidia" ? 0u : 4u);
            }
        }
        check_and_forget();
    }
}

// Checks which requests the open accepts and the kind of error for the others. Each case changes
// either the configuration or the fake device, so that a single cause explains the answer; the
// cases that open mark the other side of a limit.
TEST_F(ScriptedEncode, OpenRefusesWhatTheBackendOrTheDriverCannotTake) {
    struct Case {
        const char* name;
        VideoEncodeConfig config;
        // A plain function pointer, so the lambdas in the table can capture nothing; all they
        // change is the device passed to them.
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
    // For the cases where the configuration alone decides, the device stays as it is.
    const auto none = [](fv::FakePhysicalDevice&) {};
    // The sizes are picked to hit one rule. 4112 is a multiple of 16, so the 4096 maximum refuses
    // it and not the alignment. 1080 lines are 67.5 macroblocks, 1088 are 68. 1366 is a multiple
    // of the granularity of 2 but not of HEVC's smallest coding block of 8. 1288 is no multiple of
    // 16, yet AV1 opens because its pictures may be rounded up.
    const Case cases[] = {
        {"keyframe interval 0", no_interval, none, Kind::InvalidInput},
        {"BGRA input", bgra, none, Kind::Unsupported},
        {"frames on a device", on_device, none, Kind::Unsupported},
        {"a codec the backend lacks", vp9, none, Kind::Unsupported},
        // What the automatic encoder's export hands on for a codec value that names nothing.
        {"raw video", config(Codec::RawVideo, 1280, 720), none, Kind::Unsupported},
        {"the last codec", config(Codec::ProRes4444Xq, 1280, 720), none, Kind::Unsupported},
        {"one pixel wider than the driver's maximum", config(Codec::H264, 4112, 720),
         [](fv::FakePhysicalDevice& d) { d.codecs[0].max_coded_extent = {4096, 4096}; }, Kind::InvalidInput},
        {"not a multiple of the granularity opens", config(Codec::Av1, 1288, 720),
         [](fv::FakePhysicalDevice& d) { d.codecs[2].picture_access_granularity = {16, 16}; }, std::nullopt},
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
        {"an encode family that takes no copies uploads on another family", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) { d.queue_families[1].flags = VK_QUEUE_VIDEO_ENCODE_BIT_KHR; }, std::nullopt},
        {"no family takes copies", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) {
             // Graphics and compute families can copy without saying so through the transfer flag,
             // so family 0 is left with sparse binding alone. Family 1 keeps encoding but no
             // transfer, which leaves nowhere to upload a frame.
             d.queue_families[0].flags = VK_QUEUE_SPARSE_BINDING_BIT;
             d.queue_families[1].flags = VK_QUEUE_VIDEO_ENCODE_BIT_KHR;
         },
         Kind::Unsupported},
        {"no AV1 encode extension, H.264 opens", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) {
             // The extension and its feature are withdrawn together, as on a driver that lacks AV1
             // encoding. An H.264 session must not depend on either of them.
             std::erase(d.extensions, std::string("VK_KHR_video_encode_av1"));
             d.av1_encode_feature = false;
         },
         std::nullopt},
        {"no HEVC encode extension, HEVC fails", config(Codec::Hevc, 1280, 720),
         [](fv::FakePhysicalDevice& d) { std::erase(d.extensions, std::string("VK_KHR_video_encode_h265")); },
         Kind::BackendFailure},
        {"no source picture format", config(Codec::H264, 1280, 720),
         [](fv::FakePhysicalDevice& d) { d.codecs[0].format_usage = VK_IMAGE_USAGE_VIDEO_ENCODE_DPB_BIT_KHR; },
         Kind::Unsupported},
        {"a size beyond the driver's highest level", config(Codec::H264, 4096, 2304),
         [](fv::FakePhysicalDevice& d) { d.codecs[0].encode_max_level = STD_VIDEO_H264_LEVEL_IDC_4_0; }, Kind::InvalidInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device is built anew for each case, so one case's adjustment cannot reach the next.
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
        // The result is still in scope and may own a live session. Overwriting it with an error
        // destroys that session now, before the check that follows.
        opened = Err(EncodeError::closed());
        check_and_forget();
    }
}

// Every failed call of the open answers BackendFailure (a missing command Unsupported), and the
// open destroys all it made.
TEST_F(ScriptedEncode, EveryFailedCallOfTheOpenLeavesNothingBehind) {
    // Each of these is made to fail in its own open, from the capability query to the query pool,
    // so that the cleanup is tried from each stage of a half-built session.
    const char* calls[] = {"vkGetPhysicalDeviceVideoCapabilitiesKHR", "vkCreateDevice", "vkCreateVideoSessionKHR",
                           "vkGetVideoSessionMemoryRequirementsKHR", "vkAllocateMemory", "vkBindVideoSessionMemoryKHR",
                           "vkCreateVideoSessionParametersKHR", "vkGetEncodedVideoSessionParametersKHR",
                           "vkCreateImage", "vkBindImageMemory", "vkCreateImageView", "vkCreateBuffer",
                           "vkBindBufferMemory", "vkCreateCommandPool", "vkAllocateCommandBuffers", "vkCreateFence",
                           "vkCreateQueryPool"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        auto& driver = script({fv::encode_gpu()});
        // If the open did not make the named call, the scripted failure would go unnoticed and the
        // open would succeed. The assertion below therefore also proves that each call in the list
        // is reached.
        driver.fail(call, VK_ERROR_OUT_OF_DEVICE_MEMORY);
        auto opened = VulkanEncodeSession::open(encode_config(Codec::Hevc, 1280, 720));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
        check_and_forget();
    }
    auto& driver = script({fv::encode_gpu()});
    // Here the command's address cannot be looked up, in contrast to a call that returns an error.
    // That means the driver lacks the function, and so the answer is a different kind.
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
    // The Vulkan backend's record is at index 3 of the six. The whole record is compared, so
    // changing the order of the probe's backends breaks this test too.
    EXPECT_EQ(entries[3], (BackendSupport{true, 1, EncodeBackend::Vulkan}));
    check_and_forget();
}

// Follows the driver's limits to the session's number of picture slots and from there to the
// pattern of key frames, then checks the choice of rate control and the bitstream buffer's size.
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
    // Sixteen slots on offer are cut to 4, while a driver with two gives 2. An interval of 1, or a
    // driver without references for predicted pictures, needs a single slot. Even a driver that
    // reports zero slots yields 1, the count that stands for key pictures only.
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
        // The limits go to each codec of the device, so a case need not find the entry that
        // belongs to its own codec.
        for (auto& codec : device.codecs) {
            codec.max_dpb_slots = c.driver_slots;
            codec.encode_reference_count = c.references;
            codec.max_active_reference_pictures = c.active_references;
        }
        script({device});
        {
            // The height is 1088 because H.264 takes whole macroblocks only, and the same size
            // then serves all the codecs.
            auto session = open_session(encode_config(c.codec, 1920, 1088, c.keyframe_interval));
            ASSERT_NE(session, nullptr);
            EXPECT_EQ(session->dpb_slots(), c.expected_slots);
            EXPECT_EQ(session->inter_allowed(), c.expected_slots > 1);
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(session->encode(nv12_frame(1920, 1088, i)).ok());
            // With one slot each picture is a key picture. With more, only the first is, since the
            // interval of 30 is longer than the three frames encoded.
            for (const MediaPacket& p : poll_all(*session)) EXPECT_EQ(p.keyframe, c.expected_slots == 1 || p.pts == 0);
        }
        check_and_forget();
    }

    auto with_override = encode_config(Codec::H264, 1920, 1088);
    with_override.rate_control = RateControlOverride{1, 500000, 4000000};
    const EncodeRateControl cbr = choose_rate_control(EncodeCodec::H264, true, with_override);
    // The average and the maximum are the same 4000000, as constant bitrate requires, and the
    // frame rate of 30/1 follows the configuration's time base.
    EXPECT_EQ(cbr, (EncodeRateControl{true, 4000000, 4000000, 30, 1, 1000}));
    with_override.time_base_den = 90000;  // a clock: the rate controller is told the assumed rate
    EXPECT_EQ(choose_rate_control(EncodeCodec::H264, true, with_override),
              (EncodeRateControl{true, 4000000, 4000000, 60, 1, 1000}));
    // The same override leaves rate control off for HEVC, and also for H.264 when the second
    // argument is false.
    EXPECT_FALSE(choose_rate_control(EncodeCodec::Hevc, true, with_override).enabled);
    EXPECT_FALSE(choose_rate_control(EncodeCodec::H264, false, with_override).enabled);
    // The size is three bytes per pixel plus 65536: 1920 x 1080 x 3 is 6220800, which makes
    // 6286336. That is already 24556 times 256, so an alignment of 256 changes nothing.
    EXPECT_EQ(encode_bitstream_size(1920, 1080, 1), 6286336u);
    EXPECT_EQ(encode_bitstream_size(1920, 1080, 256), 6286336u);
    // An alignment of 0 must be accepted and leave the size as it is, here 768 + 65536 = 66304.
    EXPECT_EQ(encode_bitstream_size(16, 16, 0), 16u * 16 * 3 + 65536);

    // An H.264 session with CBR names it in every coding scope and codes slices without a QP.
    auto& driver = script({fv::encode_gpu()});
    {
        auto session = open_session(with_override);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->encode(nv12_frame(1920, 1088, 0)).ok());
    }
    // The driver's record of calls outlives the session, so it can be read after the block has
    // closed.
    EXPECT_EQ(driver.calls_named("vkCmdBeginVideoCodingKHR").size(), 2u);
    check_and_forget();

    // A bitrate above the driver's maximum is held to it.
    fv::FakePhysicalDevice slow = fv::encode_gpu();
    slow.codecs[0].encode_max_bitrate = 2000000;
    script({slow});
    {
        auto session = open_session(with_override);
        ASSERT_NE(session, nullptr);
        // The average has to come down together with the maximum: lowering just one would leave
        // them unequal, which is no constant bitrate.
        EXPECT_EQ(session->rate_control().average_bitrate, 2000000u);
        EXPECT_EQ(session->rate_control().max_bitrate, 2000000u);
        ASSERT_TRUE(session->encode(nv12_frame(1920, 1088, 0)).ok());
    }
}

// A coded size need not be a multiple of the driver's granularity (ANV's 64 for HEVC and AV1):
// the pictures are made a whole number of blocks, the coded extent stays the stream's.
TEST_F(ScriptedEncode, SizesOffTheGranularityEncodeInPicturesRoundedUp) {
    // The first size is the stream's and the second the one the images must have.
    struct Case {
        Codec codec;
        std::uint32_t width, height, image_width, image_height;
    };
    // With blocks of 64, 1080 lines round up to 17 blocks or 1088, 720 to 12 blocks or 768, and a
    // width of 1288 to 21 blocks or 1344. Widths of 1920 and 1280 are 30 and 20 whole blocks and
    // stay as they are.
    const Case cases[] = {{Codec::Hevc, 1920, 1080, 1920, 1088}, {Codec::Hevc, 1280, 720, 1280, 768},
                          {Codec::Av1, 1920, 1080, 1920, 1088}, {Codec::Av1, 1280, 720, 1280, 768},
                          {Codec::Av1, 1288, 720, 1344, 768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.codec)) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        fv::FakePhysicalDevice device = fv::encode_gpu();
        for (auto& codec : device.codecs) codec.picture_access_granularity = {64, 64};
        auto& driver = script({device});
        {
            auto session = open_session(encode_config(c.codec, c.width, c.height, 3));
            ASSERT_NE(session, nullptr);
            for (int i = 0; i < 2; ++i) ASSERT_TRUE(session->encode(nv12_frame(c.width, c.height, i)).ok());
            EXPECT_EQ(poll_all(*session).size(), 2u);
        }
        const auto images = driver.calls_named("vkCreateImage");
        // The DPB is one image however many slots the session has, so the count does not grow with
        // them.
        ASSERT_EQ(images.size(), 2u);  // source, DPB
        for (const auto& image : images) {
            EXPECT_EQ(image.values[3], c.image_width);
            EXPECT_EQ(image.values[4], c.image_height);
        }
        // The encode command must still name the stream's own size. Passing the rounded size here
        // would code the padding as part of the picture.
        for (const auto& encode : driver.calls_named("vkCmdEncodeVideoKHR")) {
            EXPECT_EQ(encode.values[3], c.width);
            EXPECT_EQ(encode.values[4], c.height);
        }
        check_and_forget();
    }
    // A granularity of 1 rounds nothing. One of 0 must be treated the same way and must not end up
    // as a divisor.
    EXPECT_EQ(picture_extent(1920, 1080, {1, 1}).height, 1080u);
    EXPECT_EQ(picture_extent(1920, 1080, {0, 0}).height, 1080u);
}

// Goes from frames refused on their own account to encodes that fail in the driver, all on one
// session, to show that a failure leaves the session able to encode the next frame and does not
// disturb the group of pictures.
TEST_F(ScriptedEncode, FramesThatCannotBeEncodedAndFailedFrames) {
    auto& driver = script({fv::encode_gpu()});
    auto session = open_session(encode_config(Codec::H264, 1280, 720));
    ASSERT_NE(session, nullptr);
    VideoFrame gpu;
    gpu.width = 1280;
    gpu.height = 720;
    gpu.storage = GpuFrameHandle{};
    EXPECT_EQ(session->encode(gpu).error().kind(), Kind::Unsupported);
    // The height is a valid multiple of 16, but it is not the one the session was opened with, and
    // a session does not change size.
    EXPECT_EQ(session->encode(nv12_frame(1280, 704, 0)).error().kind(), Kind::InvalidInput);
    // An NV12 picture of 1280 x 720 takes 1280 x 720 x 3 / 2 = 1382400 bytes, so this payload is
    // one byte short and must not be read.
    EXPECT_EQ(session->encode(nv12_frame(1280, 720, 0, 0, 1382399)).error().kind(), Kind::InvalidInput);
    // A longer payload (a BGRA frame's) is read as NV12 from its start.
    ASSERT_TRUE(session->encode(nv12_frame(1280, 720, 0, 0, 3686400)).ok());

    // A failed encode status, no bytes, then a count beyond the buffer (cut to it).
    driver.script_encodes({{1000, {}, 0, 1}, {1000, std::nullopt, 0, -1}, {1000, 0u, 0, 1}, {1000, 0xFFFFFFFFu, 0, 1}});
    // The script above starts again with this frame. Frame 1 succeeds, frame 2 meets the failed
    // status, frame 3 the count of zero, and frame 4 the oversized count, which still gives a
    // packet.
    ASSERT_TRUE(session->encode(nv12_frame(1280, 720, 1)).ok());
    EXPECT_EQ(session->encode(nv12_frame(1280, 720, 2)).error().kind(), Kind::BackendFailure);
    EXPECT_EQ(session->encode(nv12_frame(1280, 720, 3)).error().kind(), Kind::BackendFailure);
    ASSERT_TRUE(session->encode(nv12_frame(1280, 720, 4)).ok());
    // A device lost at submission keeps its own error kind, so a caller can tell it from an encode
    // that merely failed.
    driver.fail("vkQueueSubmit2", VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(session->encode(nv12_frame(1280, 720, 5)).error().kind(), Kind::DeviceLost);
    // Packets finished before the device was lost can still be polled afterwards. They are those
    // of frames 0, 1 and 4.
    const std::vector<MediaPacket> packets = poll_all(*session);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[2].pts, 4);
    // The reported count of 0xFFFFFFFF is cut to the size of the bitstream buffer, so the copy
    // stays inside the mapped memory.
    EXPECT_EQ(packets[2].payload.size(), session->encoded_parameters().size() + session->bitstream_size());
    // The failed frames were not taken: frame 4 follows frame 1 in the GOP, a predicted picture.
    EXPECT_FALSE(packets[2].keyframe);
    session.reset();
}

// The bitstream is read back from host-cached memory where the driver offers it for the buffer
// (invalidated first when it is not host-coherent), and only the bytes the feedback reports are
// copied, from where it reports them to start.
TEST_F(ScriptedEncode, ReadBackTakesTheReportedBytesFromCachedMemory) {
    constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                                    kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                                    kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                    kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    // The expected type is an index into the list of memory types, and invalidates tells whether
    // the host caches must be refreshed before reading.
    struct Case {
        const char* name;
        std::vector<VkMemoryPropertyFlags> types;
        std::uint64_t bitstream_type;
        bool invalidates;
    };
    // Plain coherent memory comes before the cached type in the list, so taking the first
    // host-visible type would give 1 where 2 is expected.
    const Case cases[] = {
        {"coherent memory only", {kLocal, kVisible | kCoherent}, 1, false},
        {"cached memory that is not coherent", {kLocal, kVisible | kCoherent, kVisible | kCached}, 2, true},
        {"cached and coherent memory", {kLocal, kVisible | kCoherent, kVisible | kCoherent | kCached}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fv::FakePhysicalDevice device = fv::encode_gpu();
        device.memory_types = c.types;
        auto& driver = script({device});
        // The second payload starts 4096 bytes into the buffer. Reading from the buffer's start
        // would return the wrong bytes although the length is right.
        driver.script_encodes({{700, {}, 0, 1}, {300, {}, 4096, 1}});
        {
            auto session = open_session(encode_config(Codec::Hevc, 1280, 720));
            ASSERT_NE(session, nullptr);
            for (int i = 0; i < 2; ++i) ASSERT_TRUE(session->encode(nv12_frame(1280, 720, i)).ok());
            const std::vector<MediaPacket> packets = poll_all(*session);
            ASSERT_EQ(packets.size(), 2u);
            const std::uint32_t sizes[] = {700, 300};
            for (std::uint32_t i = 0; i < 2; ++i) {
                std::vector<std::uint8_t> expected = session->encoded_parameters();
                const auto payload = fv::fake_encoded_payload(VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR, i == 0, i, sizes[i]);
                expected.insert(expected.end(), payload.begin(), payload.end());
                EXPECT_EQ(std::vector<std::uint8_t>(packets[i].payload.span().begin(), packets[i].payload.span().end()),
                          expected)
                    << i;
            }
            const auto allocations = driver.calls_named("vkAllocateMemory");
            // The bitstream buffer's allocation is recognised by its size alone, value 0 of the
            // call; value 1 is the memory type. The first match is taken, so another allocation of
            // exactly this size made earlier would be mistaken for it.
            const auto bitstream = std::find_if(allocations.begin(), allocations.end(),
                                                [&](const auto& a) { return a.values[0] == session->bitstream_size(); });
            ASSERT_NE(bitstream, allocations.end());
            EXPECT_EQ(bitstream->values[1], c.bitstream_type);
            // One invalidation for each of the two frames, as the driver writes the memory anew
            // each time. Coherent memory needs none.
            EXPECT_EQ(driver.calls_named("vkInvalidateMappedMemoryRanges").size(), c.invalidates ? 2u : 0u);
        }
        check_and_forget();
    }
}

// The scripted driver's rules on the Std fields, each broken once and kept once: what it records
// is what the encoder tests rely on to catch a session that breaks them.
TEST(ScriptedEncodeDriver, RecordsEachBrokenStdFieldRule) {
    namespace o = fv::objects;
    // The rule checks are called directly, without a session, and report to this driver. Recorded
    // violations are the wanted result here, so the test counts them itself.
    fv::ScopedFakeVulkan driver({fv::encode_gpu()});
    const fv::FakePhysicalDevice device = fv::encode_gpu();
    const fv::FakeCodecSupport& hevc = device.codecs[1];  // RADV's sizes: CTB 64, transform blocks 4 to 32

    // The picture structure keeps only a pointer to this, so it must outlive the cases that run
    // further down.
    StdVideoAV1Segmentation segmentation{};
    // Fills all the reference names with the valid index 1 and then varies only the last, so a
    // check that stopped early would miss the bad one. AV1 has eight reference slots, 0 to 7,
    // which makes -1 and 8 the nearest wrong values on either side.
    const auto av1 = [](std::int8_t last, bool enabled, const StdVideoAV1Segmentation* s) {
        StdVideoEncodeAV1PictureInfo p{};
        std::fill(std::begin(p.ref_frame_idx), std::end(p.ref_frame_idx), 1);
        p.ref_frame_idx[6] = last;
        p.flags.segmentation_enabled = enabled ? 1 : 0;
        p.pSegmentation = s;
        return p;
    };
    // The fields are powers of two above the smallest blocks, 8 for coding and 4 for transforms. A
    // difference of 3 gives a CTB of 64 and transforms up to 32; 2 gives a CTB of 32, and 4 gives
    // transforms up to 64, neither of which this device offers.
    const auto sps = [&](std::uint8_t ctb_diff, std::uint8_t tb_diff) {
        o::EncodeParameterSets sets;
        sets.has_sps = true;
        sets.h265_sps.log2_diff_max_min_luma_coding_block_size = ctb_diff;
        sets.h265_sps.log2_diff_max_min_luma_transform_block_size = tb_diff;
        sets.h265_sps.max_transform_hierarchy_depth_inter = 3;
        return sets;
    };
    const auto layer = [](std::uint64_t average, std::uint64_t max, std::uint32_t num, std::uint32_t den) {
        VkVideoEncodeRateControlLayerInfoKHR l{};
        l.averageBitrate = average;
        l.maxBitrate = max;
        l.frameRateNumerator = num;
        l.frameRateDenominator = den;
        return l;
    };
    constexpr std::uint32_t kCbr = VK_VIDEO_ENCODE_RATE_CONTROL_MODE_CBR_BIT_KHR;
    constexpr std::uint32_t kVbr = VK_VIDEO_ENCODE_RATE_CONTROL_MODE_VBR_BIT_KHR;
    constexpr std::uint32_t kHevc = VK_VIDEO_CODEC_OPERATION_ENCODE_H265_BIT_KHR;
    // The checks capture local variables by reference, so they need std::function, and they have
    // to run while those variables are alive.
    struct Case {
        const char* name;
        std::function<void()> check;
        bool broken;
    };
    const Case cases[] = {
        {"AV1 references all named", [&] { o::check_av1_encode_picture("t", av1(1, false, nullptr)); }, false},
        {"AV1 reference name -1", [&] { o::check_av1_encode_picture("t", av1(-1, false, nullptr)); }, true},
        {"AV1 reference name 8", [&] { o::check_av1_encode_picture("t", av1(8, false, nullptr)); }, true},
        {"AV1 segmentation with its parameters", [&] { o::check_av1_encode_picture("t", av1(1, true, &segmentation)); }, false},
        {"AV1 segmentation parameters without segmentation",
         [&] { o::check_av1_encode_picture("t", av1(1, false, &segmentation)); }, true},
        {"AV1 segmentation without its parameters", [&] { o::check_av1_encode_picture("t", av1(1, true, nullptr)); }, true},
        {"HEVC CTB 64, transforms 4 to 32", [&] { o::check_encode_parameter_rules("t", device, kHevc, sps(3, 3)); }, false},
        {"HEVC CTB 32", [&] { o::check_encode_parameter_rules("t", device, kHevc, sps(2, 3)); }, true},
        {"HEVC transforms to 64", [&] { o::check_encode_parameter_rules("t", device, kHevc, sps(3, 4)); }, true},
        {"CBR within the maximum", [&] { o::check_rate_control_layer("t", hevc, kCbr, layer(4000000, 4000000, 30, 1)); }, false},
        {"a bitrate above the maximum",
         [&] { o::check_rate_control_layer("t", hevc, kCbr, layer(200000000, 200000000, 30, 1)); }, true},
        {"VBR average above its maximum", [&] { o::check_rate_control_layer("t", hevc, kVbr, layer(5000000, 4000000, 30, 1)); }, true},
        {"frame rate numerator 0", [&] { o::check_rate_control_layer("t", hevc, kCbr, layer(4000000, 4000000, 0, 1)); }, true},
        {"frame rate denominator 0", [&] { o::check_rate_control_layer("t", hevc, kCbr, layer(4000000, 4000000, 30, 0)); }, true},
    };
    for (const Case& c : cases) {
        // Violations pile up over the cases, so each case is judged by whether the count grew. A
        // kept rule must add nothing, which guards against a check that complains about
        // everything.
        const std::size_t before = driver.violations().size();
        c.check();
        EXPECT_EQ(driver.violations().size() > before, c.broken) << c.name;
    }
}

TEST_F(ScriptedEncode, TestFrameIsOneGrayPictureAtTheSmallestSize) {
    fv::FakePhysicalDevice device = fv::encode_gpu();
    // Width and height differ so that swapping them would show, and both are multiples of 16 as
    // H.264 needs.
    device.codecs[0].min_coded_extent = {64, 48};
    auto& driver = script({device});
    driver.script_encodes({{321, {}, 0, 1}});
    auto frame = encode_vulkan_test_frame();
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(frame.value().width, 64u);
    EXPECT_EQ(frame.value().height, 48u);
    const auto payload = fv::fake_encoded_payload(VK_VIDEO_CODEC_OPERATION_ENCODE_H264_BIT_KHR, true, 0, 321);
    // The frame holds the parameter sets before the payload, so it must be longer than the payload
    // alone. This also makes it valid to step back 321 bytes from the end in the next check.
    ASSERT_GT(frame.value().bytes.size(), payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), frame.value().bytes.end() - 321));
    // An intra-only session: one slot, no reference ever named.
    for (const auto& call : driver.calls_named("vkCreateVideoSessionKHR")) EXPECT_EQ(call.values[6], 1u);
    check_and_forget();

    // A smallest size of zero gives no picture to encode, and the answer must be a refusal, not a
    // session of size 0.
    device.codecs[0].min_coded_extent = {0, 0};
    script({device});
    EXPECT_EQ(encode_vulkan_test_frame().error().kind(), Kind::Unsupported);
    check_and_forget();

    // At each driver profile's smallest H.264 size (RADV's 128 x 128, the others' 16 x 16).
    for (const std::string& name : fv::profile_names()) {
        SCOPED_TRACE(name);
        script({*fv::profile_by_name(name)});
        auto made = encode_vulkan_test_frame();
        ASSERT_TRUE(made.ok()) << made.error().message();
        // The test frame follows the driver's minimum instead of a fixed size, because a 16 x 16
        // picture would be below what the radv profile accepts.
        EXPECT_EQ(made.value().width, name == "radv" ? 128u : 16u);
        check_and_forget();
    }
}

}  // namespace
}  // namespace tavrinel::encoder::vulkan

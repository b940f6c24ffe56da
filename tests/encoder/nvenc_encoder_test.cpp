// The NVENC encoder against the stand-in runtime (a strict model of nvEncodeAPI64.dll, loaded by
// the library's own loader) on the scripted GPU, whose copies wait for a flush as on hardware:
// open checks and failures, the NVIDIA adapter and the driver's API version, the parameters NVENC
// is given, the upload at the mapping's padded pitch, one mapping per picture, pictures the runtime
// holds back, a bitstream that cannot be read, GOPs that start at IDR pictures with their parameter
// sets, keyframes from the reported picture type, the flush and teardown order, and
// x264/x265-made pictures read back by ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "encoder/auto_video_encoder.hpp"
#include "encoder/encoder_fake_support.hpp"
#include "encoder/nvenc/nvenc_encoder.hpp"
#include "fakes/dynlib/fake_nvenc_runtime.hpp"
#include "fakes/fake_gpu.hpp"

namespace tavrinel::encoder::nvenc {
namespace {

namespace api = platform::nvenc;
using testing::kHeight;
using testing::kWidth;
using testing::memory_config;
using testing::nv12_frame;

class NvencEncoderTest : public ::testing::Test {
protected:
    NvencEncoderTest() { gpu.defer_copies_until_flush(); }
    fakes::FakeGpu gpu{{fakes::nvidia_adapter_at(LUID{0x10de, 0})}};
    fakes::FakeNvencRuntime runtime{TAVRINEL_FAKE_NVENC};
};

// The IDR period and the repetition of the parameter sets in the codec's own configuration.
std::pair<std::uint32_t, bool> idr_settings(Codec codec, const api::NV_ENC_CONFIG& config) {
    if (codec == Codec::H264) {
        api::NV_ENC_CONFIG_H264_HEAD head;
        std::memcpy(&head, config.encodeCodecConfig, sizeof head);
        return {head.idrPeriod, (head.bitFields & api::NV_ENC_CONFIG_H264_REPEAT_SPS_PPS) != 0};
    }
    api::NV_ENC_CONFIG_HEVC_AV1_HEAD head;
    std::memcpy(&head, config.encodeCodecConfig, sizeof head);
    const auto repeat = codec == Codec::Hevc ? api::NV_ENC_CONFIG_HEVC_REPEAT_SPS_PPS : api::NV_ENC_CONFIG_AV1_REPEAT_SEQ_HDR;
    return {head.idrPeriod, (head.bitFields & repeat) != 0};
}

// Whether the picture carries its parameter sets: H.264 SPS and PPS, HEVC VPS, SPS and PPS (each
// behind a 4-byte start code), an AV1 sequence header OBU first.
bool carries_parameter_sets(Codec codec, std::span<const std::uint8_t> bytes) {
    if (codec == Codec::Av1) return !bytes.empty() && ((bytes[0] >> 3) & 0x0F) == 1;
    std::vector<int> types;
    for (std::size_t at = 0; at + 5 <= bytes.size(); ++at) {
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 0 && bytes[at + 3] == 1) {
            types.push_back(codec == Codec::H264 ? bytes[at + 4] & 0x1F : (bytes[at + 4] >> 1) & 0x3F);
        }
    }
    const auto has = [&](int type) { return std::find(types.begin(), types.end(), type) != types.end(); };
    return codec == Codec::H264 ? has(7) && has(8) : has(32) && has(33) && has(34);
}

// HEVC and AV1: the chroma format and the output and input bit depths their configuration names.
std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> named_input(Codec codec, const api::NV_ENC_CONFIG& config) {
    api::NV_ENC_CONFIG_HEVC_AV1_HEAD head;
    std::memcpy(&head, config.encodeCodecConfig, sizeof head);
    const bool hevc = codec == Codec::Hevc;
    api::NV_ENC_BIT_DEPTHS depths;
    std::memcpy(&depths,
                config.encodeCodecConfig + (hevc ? api::NV_ENC_CONFIG_HEVC_OUTPUT_BIT_DEPTH_OFFSET : api::NV_ENC_CONFIG_AV1_OUTPUT_BIT_DEPTH_OFFSET),
                sizeof depths);
    const std::uint32_t shift = hevc ? api::NV_ENC_CONFIG_HEVC_CHROMA_FORMAT_SHIFT : api::NV_ENC_CONFIG_AV1_CHROMA_FORMAT_SHIFT;
    return {(head.bitFields >> shift) & 0x3u, depths.outputBitDepth, depths.inputBitDepth};
}

std::vector<std::string> calls_since(const fakes::FakeNvencRuntime& runtime, std::size_t before) {
    const auto calls = runtime.calls();
    return {calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()};
}

using Kind = EncodeError::Kind;

TEST(NvencEncoderOpen, ConfigurationChecksComeFirstAndInOrder) {
    const testing::OpenCase cases[] = {
        {"vp9", [](VideoEncodeConfig& c) { c.codec = Codec::Vp9; }, Kind::Unsupported},
        {"caller's device", [](VideoEncodeConfig& c) { c.cpu_upload = 0; }, Kind::Unsupported},
        {"odd width before format", [](VideoEncodeConfig& c) { c.width = 63; c.input_format = PixelFormat::Bgra; }, Kind::InvalidInput},
        {"zero height", [](VideoEncodeConfig& c) { c.height = 0; }, Kind::InvalidInput},
        {"BGRA input", [](VideoEncodeConfig& c) { c.input_format = PixelFormat::Bgra; }, Kind::Unsupported},
        {"format before time base", [](VideoEncodeConfig& c) { c.input_format = PixelFormat::Bgra; c.time_base_den = 0; }, Kind::Unsupported},
        {"zero time base", [](VideoEncodeConfig& c) { c.time_base_den = 0; }, Kind::InvalidInput},
    };
    testing::expect_open_failures(cases, [](const VideoEncodeConfig& c) { return NvencEncoder::open(c); });
}

TEST(NvencEncoderOpen, WithoutTheRuntimeFailsAfterMakingAndReleasingTheDeviceAndTextures) {
    fakes::FakeGpu gpu({fakes::adapter_at(LUID{0x10de, 0})});
    const auto opened = NvencEncoder::open(memory_config());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
    EXPECT_EQ(opened.error().step(), "LoadLibraryExW");
    const auto calls = gpu.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ID3D11Device::CreateTexture2D"), 2);
    EXPECT_EQ(gpu.live_textures(), 0);
    const auto devices = gpu.device_requests();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].driver_type, D3D_DRIVER_TYPE_HARDWARE);
    EXPECT_EQ(devices[0].levels, std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_0});
}

TEST_F(NvencEncoderTest, OpenGivesNvencTheDocumentedParameters) {
    struct Case {
        Codec codec;
        GUID guid;
        std::uint32_t bitrate;
        std::uint32_t expected_bitrate;
    };
    const Case cases[] = {
        {Codec::H264, api::NV_ENC_CODEC_H264_GUID, 0, 2'000'000},
        {Codec::Hevc, api::NV_ENC_CODEC_HEVC_GUID, 5'000'000, 5'000'000},
        {Codec::Av1, api::NV_ENC_CODEC_AV1_GUID, 1, 1},
    };
    std::uint32_t index = 0;
    for (const Case& c : cases) {
        VideoEncodeConfig config = memory_config(c.codec);
        config.width = 64;
        config.height = 64;
        config.bitrate = c.bitrate;
        config.keyframe_interval = 7;  // not NVENC's: the GOP stays 30
        config.time_base_num = 1001;
        config.time_base_den = 30000;
        ASSERT_TRUE(NvencEncoder::open(config).ok());

        api::NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS session{};
        ASSERT_TRUE(runtime.recorded("nvEncOpenEncodeSessionEx", session, index));
        EXPECT_EQ(session.apiVersion, 13u);
        EXPECT_NE(session.device, nullptr);
        api::NV_ENC_INITIALIZE_PARAMS init{};
        ASSERT_TRUE(runtime.recorded("nvEncInitializeEncoder", init, index));
        EXPECT_TRUE(init.encodeGUID == c.guid);
        EXPECT_TRUE(init.presetGUID == api::NV_ENC_PRESET_P3_GUID);
        EXPECT_EQ(init.encodeWidth, 64u);
        EXPECT_EQ(init.darHeight, 64u);
        EXPECT_EQ(init.frameRateNum, 30000u);
        EXPECT_EQ(init.frameRateDen, 1001u);
        EXPECT_EQ(init.enableEncodeAsync, 0u);
        EXPECT_EQ(init.enablePTD, 1u);
        EXPECT_EQ(init.tuningInfo, 1u);
        EXPECT_EQ(init.bufferFormat, api::NV_ENC_BUFFER_FORMAT_NV12);
        api::NV_ENC_CONFIG encode{};
        ASSERT_TRUE(runtime.recorded("nvEncInitializeEncoder.encodeConfig", encode, index));
        EXPECT_EQ(encode.gopLength, 30u);
        EXPECT_EQ(encode.frameIntervalP, 1);
        EXPECT_EQ(encode.rcParams.rateControlMode, api::NV_ENC_PARAMS_RC_VBR);
        EXPECT_EQ(encode.rcParams.averageBitRate, c.expected_bitrate);
        EXPECT_EQ(encode.encodeCodecConfig[0], 0xA5) << "the preset's own settings are kept";
        EXPECT_EQ(idr_settings(c.codec, encode), std::pair(30u, true)) << "every GOP starts at an IDR picture with its parameter sets";
        if (c.codec != Codec::H264) {
            // The preset leaves them at 0, NV_ENC_BIT_DEPTH_INVALID: 8-bit 4:2:0 in and out.
            EXPECT_EQ(named_input(c.codec, encode), std::tuple(1u, 8u, 8u));
        }
        api::NV_ENC_REGISTER_RESOURCE reg{};
        ASSERT_TRUE(runtime.recorded("nvEncRegisterResource", reg, index));
        EXPECT_EQ(reg.width, 64u);
        EXPECT_EQ(reg.height, 64u);
        EXPECT_EQ(reg.pitch, 0u);
        ++index;
    }
    EXPECT_EQ(runtime.live_objects(), 0);
    EXPECT_EQ(runtime.leaked_objects(), 0);
}

// On a laptop with two GPUs DXGI lists the integrated one first; NVENC opens only on the NVIDIA one.
TEST(NvencEncoderOpen, TheDeviceIsMadeOnTheNvidiaAdapterWhereverDxgiListsIt) {
    fakes::FakeGpuAdapter integrated = fakes::adapter_at(LUID{0x8086, 0}, u"Scripted integrated GPU");
    integrated.vendor_id = 0x8086;
    struct Case {
        const char* name;
        std::vector<fakes::FakeGpuAdapter> adapters;
        std::optional<std::size_t> device_adapter;
    };
    const Case cases[] = {
        {"integrated first", {integrated, fakes::nvidia_adapter_at(LUID{0x10de, 0})}, 1},
        {"NVIDIA only", {fakes::nvidia_adapter_at(LUID{0x10de, 0})}, 0},
    };
    fakes::FakeNvencRuntime runtime(TAVRINEL_FAKE_NVENC);
    for (const Case& c : cases) {
        fakes::FakeGpu gpu(c.adapters);
        ASSERT_TRUE(NvencEncoder::open(memory_config()).ok()) << c.name;
        const auto devices = gpu.device_requests();
        ASSERT_EQ(devices.size(), 1u) << c.name;
        EXPECT_EQ(devices[0].adapter, c.device_adapter) << c.name;
        EXPECT_EQ(devices[0].driver_type, D3D_DRIVER_TYPE_UNKNOWN) << c.name << ": a given adapter needs the unknown type";
        EXPECT_EQ(devices[0].levels, std::vector<D3D_FEATURE_LEVEL>{D3D_FEATURE_LEVEL_11_0}) << c.name;
    }

    // Without an NVIDIA adapter the default one is used, and the runtime refuses its device.
    fakes::FakeGpu gpu({integrated});
    const auto opened = NvencEncoder::open(memory_config());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
    EXPECT_EQ(opened.error().step(), "nvEncOpenEncodeSessionEx");
    EXPECT_EQ(opened.error().native_code(), api::NV_ENC_ERR_UNSUPPORTED_DEVICE);
    EXPECT_EQ(gpu.device_requests().at(0).driver_type, D3D_DRIVER_TYPE_HARDWARE);
    EXPECT_EQ(runtime.calls().back(), "nvEncDestroyEncoder") << "the handle a failed open hands back is destroyed";
    EXPECT_EQ(runtime.live_objects(), 0);
}

TEST_F(NvencEncoderTest, ADriverOlderThanApi13IsUnsupportedAndNothingIsLeft) {
    const struct {
        std::uint32_t version;
        bool opens;
    } cases[] = {{(12 << 4) | 2, false}, {(11 << 4) | 1, false}, {13 << 4, true}, {(13 << 4) | 1, true}, {14 << 4, true}};
    for (const auto& c : cases) {
        runtime.set_max_version(c.version);
        const auto opened = NvencEncoder::open(memory_config());
        EXPECT_EQ(opened.ok(), c.opens) << std::hex << c.version;
        if (!opened.ok()) {
            EXPECT_EQ(opened.error().kind(), Kind::Unsupported) << std::hex << c.version;
            EXPECT_EQ(opened.error().step(), "NvEncodeAPIGetMaxSupportedVersion");
        }
    }
    EXPECT_EQ(runtime.live_objects(), 0);
    EXPECT_EQ(gpu.live_textures(), 0);
}

TEST_F(NvencEncoderTest, AClockTimeBaseReachesTheRateControllerAsTheAssumedFrameRate) {
    VideoEncodeConfig config = memory_config();
    config.time_base_num = 1;
    config.time_base_den = 90000;
    ASSERT_TRUE(NvencEncoder::open(config).ok());
    api::NV_ENC_INITIALIZE_PARAMS init{};
    ASSERT_TRUE(runtime.recorded("nvEncInitializeEncoder", init));
    EXPECT_EQ(init.frameRateNum, 60u);
    EXPECT_EQ(init.frameRateDen, 1u);
}

TEST_F(NvencEncoderTest, ACodecTheGpuDoesNotListIsUnsupportedAndNothingIsLeft) {
    runtime.offer_codecs({api::NV_ENC_CODEC_H264_GUID, api::NV_ENC_CODEC_HEVC_GUID});
    const auto opened = NvencEncoder::open(memory_config(Codec::Av1));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), Kind::Unsupported);
    EXPECT_EQ(opened.error().step(), "nvEncGetEncodeGUIDs");
    EXPECT_EQ(runtime.live_objects(), 0);
    EXPECT_EQ(gpu.live_textures(), 0);
}

TEST_F(NvencEncoderTest, EveryFailingStepOfOpenReleasesWhatWasMade) {
    const char* steps[] = {"NvEncodeAPIGetMaxSupportedVersion", "NvEncodeAPICreateInstance", "nvEncOpenEncodeSessionEx",
                           "nvEncGetEncodeGUIDCount", "nvEncGetEncodeGUIDs", "nvEncGetEncodePresetConfigEx",
                           "nvEncInitializeEncoder", "nvEncRegisterResource", "nvEncCreateBitstreamBuffer"};
    for (const char* step : steps) {
        runtime.fail(step, api::NV_ENC_ERR_NO_ENCODE_DEVICE, 1);
        const auto opened = NvencEncoder::open(memory_config());
        ASSERT_FALSE(opened.ok()) << step;
        EXPECT_EQ(opened.error().kind(), Kind::BackendFailure) << step;
        EXPECT_EQ(opened.error().step(), step);
        EXPECT_EQ(opened.error().native_code(), api::NV_ENC_ERR_NO_ENCODE_DEVICE) << step;
        EXPECT_EQ(runtime.live_objects(), 0) << step;
        EXPECT_EQ(runtime.leaked_objects(), 0) << step;
        EXPECT_EQ(runtime.destroyed_after_device(), 0) << step;
        EXPECT_EQ(gpu.live_textures(), 0) << step;
    }
    gpu.fail("ID3D11Device::CreateTexture2D", E_OUTOFMEMORY);
    const auto opened = NvencEncoder::open(memory_config());
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), Kind::BackendFailure);
}

TEST_F(NvencEncoderTest, FramesReachTheRegisteredTextureThroughThePaddedMappingAndComeBackAsPackets) {
    runtime.add_output({0, 0, 1, 0x65, 0xAA}, api::NV_ENC_PIC_TYPE_IDR);
    runtime.add_output({0, 0, 1, 0x41, 0xBB}, api::NV_ENC_PIC_TYPE_P);
    auto opened = NvencEncoder::open(memory_config());
    ASSERT_TRUE(opened.ok());
    NvencEncoder& encoder = opened.value();
    api::NV_ENC_REGISTER_RESOURCE reg{};
    ASSERT_TRUE(runtime.recorded("nvEncRegisterResource", reg));
    auto* input = static_cast<ID3D11Texture2D*>(reg.resourceToRegister);

    for (std::int64_t pts : {-3, 5}) {
        VideoFrame frame = nv12_frame(pts, testing::kNv12Size + 16);  // bytes beyond the picture are ignored
        ASSERT_TRUE(encoder.encode(frame).ok());
        const auto& bytes = *frame.bytes();
        const std::vector<std::uint8_t> picture(bytes.data(), bytes.data() + testing::kNv12Size);
        EXPECT_EQ(fakes::FakeGpu::bytes_of(input), picture) << "pts " << pts;
    }
    auto first = encoder.poll_packet();
    auto second = encoder.poll_packet();
    ASSERT_TRUE(first.ok() && first.value() && second.ok() && second.value());
    EXPECT_EQ(first.value()->payload.span().size(), 5u);
    EXPECT_EQ(first.value()->payload.span()[4], 0xAA) << "copied before the runtime reused its buffer";
    EXPECT_EQ(first.value()->pts, -3);
    EXPECT_EQ(first.value()->dts, -3);
    EXPECT_EQ(first.value()->duration, 1);
    EXPECT_TRUE(first.value()->keyframe);
    EXPECT_EQ(second.value()->pts, 5);
    EXPECT_FALSE(second.value()->keyframe);
    EXPECT_FALSE(encoder.poll_packet().value());

    api::NV_ENC_PIC_PARAMS pic{};
    ASSERT_TRUE(runtime.recorded("nvEncEncodePicture", pic, 0));
    EXPECT_EQ(pic.inputTimeStamp, 0u) << "a negative pts goes to NVENC as 0";
    EXPECT_EQ(pic.frameIdx, 0u);
    EXPECT_EQ(pic.pictureType, api::NV_ENC_PIC_TYPE_UNKNOWN);
    EXPECT_EQ(pic.inputWidth, kWidth);
    ASSERT_TRUE(runtime.recorded("nvEncEncodePicture", pic, 1));
    EXPECT_EQ(pic.inputTimeStamp, 5u);
    EXPECT_EQ(pic.frameIdx, 1u);
    EXPECT_EQ(encoder.stream_info().codec_config.size(), 0u) << "the parameter sets stay in the packets";
}

TEST_F(NvencEncoderTest, KeyframesAreThePicturesTheRuntimeReportsAsIdr) {
    struct Case {
        const char* name;
        Codec codec;
        std::vector<std::uint8_t> bytes;
        std::uint32_t type;
        bool keyframe;
    };
    const Case cases[] = {
        {"IDR after a three-byte start code", Codec::H264, {0, 0, 1, 0x65, 0x88}, api::NV_ENC_PIC_TYPE_IDR, true},
        {"non-IDR intra picture", Codec::H264, {0, 0, 0, 1, 0x41, 0x9A}, api::NV_ENC_PIC_TYPE_I, false},
        {"predicted with IDR-looking bytes", Codec::H264, {0, 0, 0, 1, 0x65, 0x88}, api::NV_ENC_PIC_TYPE_P, false},
        {"HEVC IDR", Codec::Hevc, {0, 0, 0, 1, 0x26, 0x01, 0xAF}, api::NV_ENC_PIC_TYPE_IDR, true},
        {"HEVC non-IDR intra picture", Codec::Hevc, {0, 0, 0, 1, 0x2A, 0x01, 0xAF}, api::NV_ENC_PIC_TYPE_I, false},
        {"AV1 key frame without a sequence header", Codec::Av1, {0x32, 0x01, 0x10}, api::NV_ENC_PIC_TYPE_IDR, true},
        {"AV1 intra-only frame", Codec::Av1, {0x32, 0x01, 0x10}, api::NV_ENC_PIC_TYPE_I, false},
        {"AV1 inter frame carrying a sequence header", Codec::Av1, {0x0A, 0x01, 0x00, 0x32, 0x01, 0x30}, api::NV_ENC_PIC_TYPE_P, false},
    };
    for (const Case& c : cases) {
        runtime.add_output(c.bytes, c.type);
        auto opened = NvencEncoder::open(memory_config(c.codec));
        ASSERT_TRUE(opened.ok()) << c.name;
        ASSERT_TRUE(opened.value().encode(nv12_frame(0)).ok()) << c.name;
        const auto packet = opened.value().poll_packet();
        ASSERT_TRUE(packet.ok() && packet.value()) << c.name;
        EXPECT_EQ(packet.value()->keyframe, c.keyframe) << c.name;
    }
}

// Each picture is encoded from a mapping of its own, undone once its bitstream was read: the
// runtime refuses to encode again from a mapping whose picture was locked.
TEST_F(NvencEncoderTest, EachPictureHasAMappingOfItsOwnUndoneAfterItsBitstreamWasRead) {
    auto opened = NvencEncoder::open(memory_config());
    ASSERT_TRUE(opened.ok());
    const auto before = runtime.calls().size();
    for (std::int64_t pts = 0; pts < 3; ++pts) ASSERT_TRUE(opened.value().encode(nv12_frame(pts)).ok()) << pts;
    const auto calls = runtime.calls();
    const std::vector<std::string> per_picture = {"nvEncMapInputResource", "nvEncEncodePicture", "nvEncLockBitstream",
                                                  "nvEncUnlockBitstream", "nvEncUnmapInputResource"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), per_picture.begin(), per_picture.end());
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), expected);
    EXPECT_EQ(runtime.live_objects(), 3) << "the session, the registration and the buffer; no mapping";
}

// With the preset's picture decisions (no scripted pictures), every 30th picture is an IDR picture
// carrying the parameter sets, and only those are keyframes: a seek can start at each of them. The
// preset's B-frames are turned off, so each packet is its own frame's picture.
TEST_F(NvencEncoderTest, EveryGopStartsAtAnIdrPictureThatCarriesTheParameterSets) {
    for (const Codec codec : {Codec::H264, Codec::Hevc, Codec::Av1}) {
        auto opened = NvencEncoder::open(memory_config(codec));
        ASSERT_TRUE(opened.ok());
        for (std::int64_t pts = 0; pts < 61; ++pts) ASSERT_TRUE(opened.value().encode(nv12_frame(pts)).ok());
        for (std::int64_t pts = 0; pts < 61; ++pts) {
            const auto packet = opened.value().poll_packet();
            ASSERT_TRUE(packet.ok() && packet.value());
            const bool gop_start = pts % 30 == 0;
            EXPECT_EQ(packet.value()->keyframe, gop_start) << static_cast<int>(codec) << " picture " << pts;
            EXPECT_EQ(carries_parameter_sets(codec, packet.value()->payload.span()), gop_start)
                << static_cast<int>(codec) << " picture " << pts;
            // The stand-in ends each picture with its frameIdx: no picture of a later frame (a
            // preset's B-frames reorder them) came out under this frame's times.
            EXPECT_EQ(packet.value()->payload.span().back(), static_cast<std::uint8_t>(pts))
                << static_cast<int>(codec) << " picture " << pts;
        }
    }
}

TEST_F(NvencEncoderTest, BadFramesAreRefusedBeforeAnythingReachesTheGpu) {
    auto opened = NvencEncoder::open(memory_config());
    ASSERT_TRUE(opened.ok());
    const auto before = gpu.calls().size();
    EXPECT_EQ(opened.value().encode(testing::texture_frame(nullptr, 0)).error().kind(), Kind::Unsupported);
    EXPECT_EQ(opened.value().encode(nv12_frame(0, testing::kNv12Size - 1)).error().kind(), Kind::InvalidInput);
    EXPECT_EQ(opened.value().encode(nv12_frame(0, 80 * 48 * 3 / 2, 80, 48)).error().kind(), Kind::InvalidInput);
    EXPECT_EQ(gpu.calls().size(), before);
}

TEST_F(NvencEncoderTest, ABusyOrLostEncoderFailsThatFrameOnlyAndPrintsTheRuntimesLastError) {
    auto opened = NvencEncoder::open(memory_config());
    ASSERT_TRUE(opened.ok());
    NvencEncoder& encoder = opened.value();
    for (const auto status : {api::NV_ENC_ERR_ENCODER_BUSY, api::NV_ENC_ERR_DEVICE_NOT_EXIST}) {
        runtime.fail("nvEncEncodePicture", status, 1);
        ::testing::internal::CaptureStdout();
        const auto failed = encoder.encode(nv12_frame(0));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "scripted failure of nvEncEncodePicture\n");
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().kind(), Kind::BackendFailure);
        EXPECT_EQ(failed.error().native_code(), status);
    }
    ASSERT_TRUE(encoder.encode(nv12_frame(1)).ok()) << "the encoder stays usable";
    api::NV_ENC_PIC_PARAMS pic{};
    ASSERT_TRUE(runtime.recorded("nvEncEncodePicture", pic, 0)) << "the first picture the runtime took";
    EXPECT_EQ(pic.frameIdx, 2u) << "the failed pictures used their indices";
    EXPECT_EQ(encoder.poll_packet().value()->pts, 1);

    runtime.fail("nvEncMapInputResource", api::NV_ENC_ERR_MAP_FAILED, 1);
    const auto not_mapped = encoder.encode(nv12_frame(2));
    ASSERT_FALSE(not_mapped.ok());
    EXPECT_EQ(not_mapped.error().step(), "nvEncMapInputResource");
    EXPECT_EQ(runtime.live_objects(), 3) << "the session, the registration and the buffer";
    ASSERT_TRUE(encoder.encode(nv12_frame(3)).ok());

    gpu.fail("ID3D11DeviceContext::Map", DXGI_ERROR_DEVICE_REMOVED);
    const auto unmapped = encoder.encode(nv12_frame(4));
    ASSERT_FALSE(unmapped.ok());
    EXPECT_EQ(unmapped.error().native_code(), DXGI_ERROR_DEVICE_REMOVED);
}

TEST_F(NvencEncoderTest, FinishSendsOneEndOfStreamAndCloses) {
    auto opened = NvencEncoder::open(memory_config());
    ASSERT_TRUE(opened.ok());
    NvencEncoder& encoder = opened.value();
    ASSERT_TRUE(encoder.encode(nv12_frame(0)).ok());
    ASSERT_TRUE(encoder.finish().ok());
    ASSERT_TRUE(encoder.finish().ok());
    EXPECT_EQ(encoder.encode(nv12_frame(1)).error().kind(), Kind::Closed);
    EXPECT_TRUE(encoder.poll_packet().value()) << "polling goes on after finish";
    api::NV_ENC_PIC_PARAMS eos{};
    ASSERT_TRUE(runtime.recorded("nvEncEncodePicture", eos, 1));
    EXPECT_EQ(eos.encodePicFlags, api::NV_ENC_PIC_FLAG_EOS);
    EXPECT_EQ(eos.inputBuffer, nullptr);
    EXPECT_FALSE(runtime.recorded("nvEncEncodePicture", eos, 2)) << "one end of stream";

}

// A picture the runtime holds comes out only after an end of stream it took: a finish whose end of
// stream failed is no finish, and the next one sends it again.
TEST_F(NvencEncoderTest, AFinishWhoseEndOfStreamFailedIsDoneAgainByTheNext) {
    auto opened = NvencEncoder::open(memory_config());
    ASSERT_TRUE(opened.ok());
    NvencEncoder& encoder = opened.value();
    runtime.hold_pictures(1);
    ASSERT_TRUE(encoder.encode(nv12_frame(0)).ok());
    runtime.fail("nvEncEncodePicture", api::NV_ENC_ERR_GENERIC, 2);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto failed = encoder.finish();
        ASSERT_FALSE(failed.ok()) << attempt;
        EXPECT_EQ(failed.error().step(), "nvEncEncodePicture") << attempt;
    }
    EXPECT_EQ(encoder.encode(nv12_frame(1)).error().kind(), Kind::Closed);
    ASSERT_TRUE(encoder.finish().ok());
    const auto held = encoder.poll_packet();
    ASSERT_TRUE(held.ok() && held.value());
    EXPECT_EQ(held.value()->pts, 0);
    const auto before = runtime.calls().size();
    ASSERT_TRUE(encoder.finish().ok());
    EXPECT_EQ(runtime.calls().size(), before) << "once taken, the end of stream is not sent again";
}

// After an end of stream that failed at every try, a held picture was never completed: its buffer
// is not locked (the runtime refuses it), its input is unmapped unread, and nothing leaks.
TEST_F(NvencEncoderTest, DroppingAfterAFailedFlushReleasesAHeldPictureWithoutLockingIt) {
    {
        auto opened = NvencEncoder::open(memory_config());
        ASSERT_TRUE(opened.ok());
        runtime.hold_pictures(1);
        ASSERT_TRUE(opened.value().encode(nv12_frame(0)).ok());
        runtime.fail("nvEncEncodePicture", api::NV_ENC_ERR_DEVICE_NOT_EXIST);
        EXPECT_FALSE(opened.value().finish().ok());
    }
    const auto calls = runtime.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "nvEncLockBitstream"), 0);
    EXPECT_EQ(runtime.leaked_objects(), 0);
    EXPECT_EQ(runtime.live_objects(), 0);
}

// A slot is kept only whole: one whose bitstream buffer could not be made is given back, and the
// next frame builds another instead of being encoded into no buffer.
TEST_F(NvencEncoderTest, ASlotWhoseBufferCouldNotBeMadeIsNotKept) {
    auto opened = NvencEncoder::open(memory_config());
    ASSERT_TRUE(opened.ok());
    NvencEncoder& encoder = opened.value();
    runtime.hold_pictures(1);
    ASSERT_TRUE(encoder.encode(nv12_frame(0)).ok());
    runtime.fail("nvEncCreateBitstreamBuffer", api::NV_ENC_ERR_OUT_OF_MEMORY, 1);
    const auto failed = encoder.encode(nv12_frame(1));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().step(), "nvEncCreateBitstreamBuffer");
    for (std::int64_t pts = 2; pts < 5; ++pts) ASSERT_TRUE(encoder.encode(nv12_frame(pts)).ok()) << pts;
    for (const std::int64_t pts : {0, 2, 3, 4}) {
        const auto packet = encoder.poll_packet();
        ASSERT_TRUE(packet.ok() && packet.value()) << pts;
        EXPECT_EQ(packet.value()->pts, pts);
    }
    EXPECT_EQ(runtime.live_objects(), 5) << "the session and two whole slots, nothing of the failed one";
}

// The encoder is flushed before anything is freed, once, whether or not finish did it: the support
// probe drops what it opened without a frame or a finish.
TEST_F(NvencEncoderTest, DroppingFlushesOnceThenReleasesTheRegistrationThenTheBufferThenTheSessionWhileItsDeviceLives) {
    const struct {
        const char* name;
        int frames;
        bool finish;
    } cases[] = {{"opened and dropped, as the probe does", 0, false}, {"a frame, no finish", 1, false}, {"finished", 1, true}};
    for (const auto& c : cases) {
        const auto before_open = runtime.calls().size();
        std::size_t before_drop = 0;
        {
            auto opened = NvencEncoder::open(memory_config());
            ASSERT_TRUE(opened.ok()) << c.name;
            for (int i = 0; i < c.frames; ++i) ASSERT_TRUE(opened.value().encode(nv12_frame(i)).ok()) << c.name;
            if (c.finish) {
                ASSERT_TRUE(opened.value().finish().ok()) << c.name;
            }
            before_drop = runtime.calls().size();
            ::testing::internal::CaptureStdout();
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "Dropping bitstream buffer\nDropping encoder, this should happen last\n") << c.name;
        std::vector<std::string> expected{"nvEncUnregisterResource", "nvEncDestroyBitstreamBuffer", "nvEncDestroyEncoder"};
        if (!c.finish) expected.insert(expected.begin(), "nvEncEncodePicture");
        EXPECT_EQ(calls_since(runtime, before_drop), expected) << c.name;
        const auto calls = calls_since(runtime, before_open);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "nvEncEncodePicture"), c.frames + 1) << c.name << ": one end of stream";
        api::NV_ENC_PIC_PARAMS eos{};
        ASSERT_TRUE(runtime.recorded("nvEncEncodePicture", eos, static_cast<std::uint32_t>(c.frames))) << c.name;
        EXPECT_EQ(eos.encodePicFlags, api::NV_ENC_PIC_FLAG_EOS) << c.name;
        EXPECT_EQ(runtime.leaked_objects(), 0) << c.name;
        EXPECT_EQ(runtime.destroyed_after_device(), 0) << c.name;
        EXPECT_EQ(runtime.live_objects(), 0) << c.name;
        EXPECT_EQ(gpu.live_textures(), 0) << c.name;
        runtime.reset();
    }
}

// A picture held back for more input is no failure: its packet comes, in order, once a later
// picture is taken, or at the end of stream; each held picture keeps its own input and buffer.
TEST_F(NvencEncoderTest, PicturesTheRuntimeHoldsBackComeOutInOrderWithALaterOneOrAtTheEnd) {
    auto opened = NvencEncoder::open(memory_config());
    ASSERT_TRUE(opened.ok());
    NvencEncoder& encoder = opened.value();
    runtime.hold_pictures(2);
    for (std::int64_t pts = 0; pts < 2; ++pts) {
        ASSERT_TRUE(encoder.encode(nv12_frame(pts)).ok()) << pts;
        EXPECT_FALSE(encoder.poll_packet().value()) << pts << ": held";
    }
    ASSERT_TRUE(encoder.encode(nv12_frame(2)).ok());
    for (std::int64_t pts = 0; pts < 3; ++pts) {
        const auto packet = encoder.poll_packet();
        ASSERT_TRUE(packet.ok() && packet.value()) << pts;
        EXPECT_EQ(packet.value()->pts, pts);
    }
    EXPECT_EQ(runtime.live_objects(), 7) << "the session and three inputs and buffers, none mapped";

    runtime.hold_pictures(1);
    ASSERT_TRUE(encoder.encode(nv12_frame(3)).ok());
    EXPECT_FALSE(encoder.poll_packet().value());
    ASSERT_TRUE(encoder.finish().ok());
    const auto last = encoder.poll_packet();
    ASSERT_TRUE(last.ok() && last.value());
    EXPECT_EQ(last.value()->pts, 3) << "released by the end of stream";
}

// After a failed nvEncLockBitstream the picture stays with the runtime, its input mapped (the
// runtime wants it unmapped only after a successful lock). Its frame was taken, so that encode
// answers Ok; the next call reads it first and, while that read fails, answers the failure without
// taking its own frame.
TEST_F(NvencEncoderTest, APictureWhoseBitstreamCouldNotBeReadIsReadFirstByTheNextCall) {
    auto opened = NvencEncoder::open(memory_config());
    ASSERT_TRUE(opened.ok());
    NvencEncoder& encoder = opened.value();
    runtime.fail("nvEncLockBitstream", api::NV_ENC_ERR_GENERIC, 2);
    const auto before = runtime.calls().size();
    ASSERT_TRUE(encoder.encode(nv12_frame(0)).ok()) << "frame 0 was taken";
    EXPECT_EQ(calls_since(runtime, before),
              (std::vector<std::string>{"nvEncMapInputResource", "nvEncEncodePicture", "nvEncLockBitstream"}))
        << "no unmap after the failed lock";
    EXPECT_FALSE(encoder.poll_packet().value());

    const auto second = encoder.encode(nv12_frame(1));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().step(), "nvEncLockBitstream");
    EXPECT_EQ(second.error().native_code(), api::NV_ENC_ERR_GENERIC);
    api::NV_ENC_PIC_PARAMS pic{};
    EXPECT_FALSE(runtime.recorded("nvEncEncodePicture", pic, 1)) << "frame 1 was not taken";

    ASSERT_TRUE(encoder.encode(nv12_frame(1)).ok()) << "sent again";
    // Past the lock the packet is copied; the unlock and unmap are done again by the next call.
    runtime.fail("nvEncUnlockBitstream", api::NV_ENC_ERR_GENERIC, 2);
    ASSERT_TRUE(encoder.encode(nv12_frame(2)).ok()) << "frame 2 was taken, its packet copied";
    const auto unlock_failed = encoder.encode(nv12_frame(3));
    ASSERT_FALSE(unlock_failed.ok());
    EXPECT_EQ(unlock_failed.error().step(), "nvEncUnlockBitstream");
    ASSERT_TRUE(encoder.encode(nv12_frame(3)).ok());
    for (const std::int64_t pts : {0, 1, 2, 3}) {
        const auto packet = encoder.poll_packet();
        ASSERT_TRUE(packet.ok() && packet.value()) << pts;
        EXPECT_EQ(packet.value()->pts, pts);
    }
    EXPECT_FALSE(encoder.poll_packet().value());
}

TEST_F(NvencEncoderTest, ThroughTheAutomaticEncoderItsPacketsMakeAFragmentedMp4ThatFfmpegDecodes) {
    for (const auto& [codec, fixture, name] :
         {std::tuple{Codec::H264, "nvenc_ippp_64x64.h264", "h264"}, std::tuple{Codec::Hevc, "nvenc_ippp_64x64.hevc", "hevc"}}) {
        runtime.reset();
        const auto units = testing::fixture_access_units(fixture);
        ASSERT_EQ(units.size(), 8u);
        for (const auto& [bytes, key] : units) runtime.add_output(bytes, key ? api::NV_ENC_PIC_TYPE_IDR : api::NV_ENC_PIC_TYPE_P);

        AutoVideoEncodeConfig config;
        config.time_base_num = 1;
        config.time_base_den = 30;
        config.width = 64;
        config.height = 64;
        config.codec = codec;
        config.preference = BackendPreference::Nvenc;
        config.max_path = EncodePath::ZeroCopy;  // a preference naming one backend ignores it
        auto opened = AutoVideoEncoder::open(config);
        ASSERT_TRUE(opened.ok()) << name;
        AutoVideoEncoder& encoder = opened.value();
        EXPECT_EQ(encoder.debug_text(), "AutoVideoEncoder { path: CpuUpload, backend: Nvenc }");
        std::vector<MediaPacket> packets;
        for (std::int64_t pts = 0; pts < 8; ++pts) {
            ASSERT_TRUE(encoder.encode(nv12_frame(pts, 64 * 64 * 3 / 2, 64, 64)).ok()) << name;
        }
        ASSERT_TRUE(encoder.finish().ok());
        while (auto packet = encoder.poll_packet().value()) packets.push_back(std::move(*packet));
        ASSERT_EQ(packets.size(), 8u);

        const auto probed = testing::probe_through_mp4(encoder.stream_info(), packets);
        EXPECT_EQ(probed.stream.at("codec_name"), name);
        EXPECT_EQ(probed.stream.at("width"), "64");
        ASSERT_EQ(probed.packets.size(), 8u) << name;
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(probed.packets[i].pts, static_cast<std::int64_t>(i)) << name << " packet " << i;
            EXPECT_EQ(probed.packets[i].keyframe(), i % 4 == 0) << name << " packet " << i;
        }
    }
}

}  // namespace
}  // namespace tavrinel::encoder::nvenc

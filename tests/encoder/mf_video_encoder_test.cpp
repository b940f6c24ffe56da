// The Media Foundation video encoder against scripted encoder transforms that hand out real x264
// access units; what it produces goes through the fragmented MP4 writer to ffprobe.

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "encoder/encoder_fake_support.hpp"
#include "encoder/mf/mf_video_encoder.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_d3d_sharing.hpp"
#include "fakes/fake_gpu.hpp"
#include "ffi/pipeline_status.hpp"
#include "platform/com_ptr.hpp"
#include "support/ffprobe.hpp"
#include "support/test_clock.hpp"
#include "tavrinel/pipeline.h"

namespace tavrinel::encoder::mf {
namespace {

using encoder::testing::kHeight;
using encoder::testing::kNv12Size;
using encoder::testing::kWidth;
using encoder::testing::memory_config;
using encoder::testing::nv12_frame;
using encoder::testing::Probed;
using encoder::testing::probe_through_mp4;
using encoder::testing::texture_frame;
using encoder::testing::x264_script;
using fakes::FakeEncoderScript;
using fakes::FakeGpuSharing;
using fakes::FakeMfEncoders;
using platform::ComPtr;
using namespace std::chrono_literals;

std::vector<MediaPacket> drain_packets(MfVideoEncoder& encoder) {
    std::vector<MediaPacket> out;
    while (auto packet = encoder.poll_packet().value()) out.push_back(std::move(*packet));
    return out;
}

// Feeds frames 0..count-1, finishes and collects every packet.
std::vector<MediaPacket> encode_all(MfVideoEncoder& encoder, int count, const std::function<VideoFrame(int)>& frame) {
    for (int i = 0; i < count; ++i) {
        const auto status = encoder.encode(frame(i));
        EXPECT_TRUE(status.ok()) << "frame " << i << ": " << status.error().message();
    }
    EXPECT_TRUE(encoder.finish().ok());
    return drain_packets(encoder);
}

void expect_x264_packets(const std::vector<MediaPacket>& packets) {
    const auto units = x264_script().units;
    ASSERT_EQ(packets.size(), units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[i].payload, units[i].payload);
        EXPECT_EQ(packets[i].pts, units[i].pts_frame);
        EXPECT_EQ(packets[i].dts, std::min(units[i].pts_frame, units[i].dts_frame));
        EXPECT_EQ(packets[i].duration, 1);
        EXPECT_EQ(packets[i].keyframe, units[i].keyframe);
        EXPECT_EQ(packets[i].stream_id, 0u);
        EXPECT_FALSE(packets[i].discard);
    }
}

TEST(MfVideoEncoder, AClockTimeBaseReachesTheTransformAsTheAssumedFrameRate) {
    FakeMfEncoders machine;
    machine.install_h264_class(x264_script());
    VideoEncodeConfig config = memory_config();
    config.time_base_num = 1;
    config.time_base_den = 90000;
    ASSERT_TRUE(MfVideoEncoder::open(config).ok());
    const auto seen = machine.transforms();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frame_rate, (std::uint64_t{60} << 32) | 1);
}

TEST(MfVideoEncoder, MemoryModeEncodesThroughTheH264ClassAndTheMp4WriterCarriesIt) {
    FakeMfEncoders machine;
    machine.install_h264_class(x264_script());
    auto encoder = MfVideoEncoder::open(memory_config());
    ASSERT_TRUE(encoder.ok());
    // The transform knew its header at open: the avcC record is there before the first frame.
    const Bytes avcc = encoder->stream_info().codec_config;
    ASSERT_GE(avcc.size(), 7u);
    EXPECT_EQ(avcc[0], 1);

    const auto packets = encode_all(*encoder, 8, [](int i) { return nv12_frame(i); });
    expect_x264_packets(packets);
    EXPECT_FALSE(encoder->poll_packet().value().has_value());

    const auto seen = machine.transforms();
    ASSERT_EQ(seen.size(), 1u);
    const fakes::SeenTransform& t = seen[0];
    EXPECT_EQ(t.output_subtype, MFVideoFormat_H264);
    EXPECT_EQ(t.frame_size, (std::uint64_t{kWidth} << 32) | kHeight);
    EXPECT_EQ(t.frame_rate, (std::uint64_t{30} << 32) | 1);
    EXPECT_EQ(t.bitrate, 2'000'000u);  // 0 asks for the default
    EXPECT_EQ(t.interlace, 2u);
    EXPECT_EQ(t.input_subtype, MFVideoFormat_NV12);
    EXPECT_EQ(t.messages, (std::vector<std::int32_t>{MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, MFT_MESSAGE_NOTIFY_START_OF_STREAM,
                                                     MFT_MESSAGE_NOTIFY_END_OF_STREAM, MFT_MESSAGE_COMMAND_DRAIN,
                                                     MFT_MESSAGE_NOTIFY_END_STREAMING}));
    ASSERT_EQ(t.inputs.size(), 8u);
    EXPECT_EQ(t.inputs[3].time, 3 * 10'000'000 / 30);
    EXPECT_EQ(t.inputs[3].duration, 10'000'000 / 30);
    EXPECT_EQ(t.inputs[3].length, kNv12Size);
    EXPECT_EQ(t.inputs[3].first_bytes[0], 3);

    const Probed probed = probe_through_mp4(encoder->stream_info(), packets);
    EXPECT_EQ(probed.stream.at("codec_name"), "h264");
    EXPECT_EQ(probed.stream.at("width"), "64");
    EXPECT_EQ(probed.stream.at("height"), "48");
    ASSERT_EQ(probed.packets.size(), 8u);
    for (std::size_t i = 0; i < probed.packets.size(); ++i) {
        EXPECT_EQ(probed.packets[i].keyframe(), packets[i].keyframe) << i;
    }
}


// A texture-mode encoder over the machine's hardware transform, on a scripted Direct3D 11 device.
struct TextureSetup {
    explicit TextureSetup(fakes::FakeD3d11Options options = {}) : device(gpu.create_d3d11_device(std::nullopt, options)) {
        // The device keeps its immediate context from the first call on: made now, so that counts
        // of live objects taken later compare what an encoder leaves behind.
        ComPtr<ID3D11DeviceContext> context;
        device->GetImmediateContext(context.put());
    }

    FakeMfEncoders machine;
    FakeGpuSharing gpu{{}};
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11Texture2D> texture = ComPtr<ID3D11Texture2D>::adopt(gpu.make_texture(device.get()));
    tavrinel::testing::TestClock clock;

    VideoEncodeConfig config(PixelFormat input_format = PixelFormat::Bgra) const {
        VideoEncodeConfig c = memory_config();
        c.cpu_upload = 0;
        c.input_format = input_format;
        c.device = EncodeDevice{EncodeDevice::Kind::D3d11, device.get()};
        return c;
    }
};

// Every pixel of the BGRA texture one colour (bytes B, G, R, A).
void fill_bgra(ID3D11Texture2D* texture, std::array<std::uint8_t, 4> bgra) {
    std::vector<std::uint8_t> bytes(std::size_t{kWidth} * kHeight * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = bgra[i % 4];
    fakes::FakeGpu::write(texture, bytes);
}

// An NV12 picture of one colour.
std::vector<std::uint8_t> nv12_of(std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
    std::vector<std::uint8_t> bytes(kNv12Size, y);
    for (std::size_t i = kWidth * kHeight; i < bytes.size(); i += 2) {
        bytes[i] = cb;
        bytes[i + 1] = cr;
    }
    return bytes;
}

FakeEncoderScript hardware_script(bool asynchronous, bool provides_samples) {
    FakeEncoderScript script = x264_script();
    script.d3d11_aware = true;
    script.asynchronous = asynchronous;
    script.provides_samples = provides_samples;
    return script;
}

TEST(MfVideoEncoder, TextureModeDrivesSynchronousAndAsynchronousHardwareTransforms) {
    struct Case {
        const char* name;
        bool asynchronous;
        bool provides_samples;
        std::uint32_t drain_event_delay;
    };
    for (const Case c : {Case{"synchronous", false, false, 0}, Case{"synchronous, own samples", false, true, 0},
                         Case{"asynchronous", true, false, 0}, Case{"asynchronous, own samples", true, true, 0},
                         // The last outputs and the drain's end come some polls after the drain.
                         Case{"asynchronous, late drain", true, true, 40}}) {
        SCOPED_TRACE(c.name);
        TextureSetup s;
        FakeEncoderScript script = hardware_script(c.asynchronous, c.provides_samples);
        script.drain_event_delay = c.drain_event_delay;
        s.machine.install_listed(MFVideoFormat_H264, true, script);
        const int live_before = fakes::live_objects();
        {
            auto encoder = MfVideoEncoder::open(s.config(), s.clock);
            ASSERT_TRUE(encoder.ok());
            EXPECT_EQ(encoder->asynchronous(), c.asynchronous);
            EXPECT_TRUE(FakeGpuSharing::multithread_protected(s.device.get()));
            EXPECT_EQ(s.machine.manager_device(), static_cast<IUnknown*>(s.device.get()));
            // Red BGRA frames to a transform that takes NV12 only: the video processor converts
            // them (BT.709, studio range: red is Y 63, Cb 102, Cr 240) into the encoder's own
            // textures, which the transform reads when it encodes each picture.
            fill_bgra(s.texture.get(), {0, 0, 255, 255});
            expect_x264_packets(encode_all(*encoder, 8, [&](int i) { return texture_frame(s.texture.get(), i); }));
            const auto t = s.machine.transforms().at(0);
            EXPECT_EQ(t.input_subtypes_offered.front(), MFVideoFormat_ARGB32);  // refused, then NV12
            EXPECT_EQ(t.input_subtype, MFVideoFormat_NV12);
            std::set<void*> pool;
            for (const fakes::SeenInput& input : t.inputs) {
                EXPECT_NE(input.texture, static_cast<void*>(s.texture.get()));
                EXPECT_EQ(input.texture_desc->Format, DXGI_FORMAT_NV12);
                EXPECT_EQ(input.encoded_pixels, nv12_of(63, 102, 240));
                pool.insert(input.texture);
            }
            // As many textures as the transform holds pictures at once (it looks two ahead).
            EXPECT_LE(pool.size(), 4u);
            s.clock.forget_sleeps();
        }
        // Dropping an encoder over an asynchronous transform gives it 50 ms first.
        EXPECT_EQ(s.clock.sleeps(), c.asynchronous ? std::vector<std::chrono::nanoseconds>{50ms}
                                                 : std::vector<std::chrono::nanoseconds>{});
        EXPECT_TRUE(s.machine.transforms().at(0).released);
        EXPECT_EQ(fakes::live_objects(), live_before);
        const auto enums = s.machine.enum_calls();
        ASSERT_EQ(enums.size(), 1u);
        EXPECT_EQ(enums[0].flags, 0x44u);
        EXPECT_FALSE(enums[0].input_subtype.has_value());
    }
}

TEST(MfVideoEncoder, FinishWaitsBoundedForADrainThatNeverCompletes) {
    TextureSetup s;
    FakeEncoderScript script = hardware_script(true, false);
    script.drain_event_delay = 100000;
    s.machine.install_listed(MFVideoFormat_H264, true, script);
    auto encoder = MfVideoEncoder::open(s.config(), s.clock);
    ASSERT_TRUE(encoder.ok());
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(encoder->encode(texture_frame(s.texture.get(), i)).ok());
    const auto before = s.clock.now();
    EXPECT_TRUE(encoder->finish().ok());
    const auto waited = s.clock.now() - before;
    EXPECT_GE(waited, 500ms);
    EXPECT_LE(waited, 510ms);
    for (const auto sleep : s.clock.sleeps()) EXPECT_EQ(sleep, 1ms);
    EXPECT_EQ(drain_packets(*encoder).size(), 6u);  // those the transform gave before the drain
}

TEST(MfVideoEncoder, AnAsynchronousTransformThatNeverAsksForInputFailsAfter500Ms) {
    TextureSetup s;
    FakeEncoderScript script = hardware_script(true, false);
    script.never_requests_input = true;
    s.machine.install_listed(MFVideoFormat_H264, true, script);
    auto encoder = MfVideoEncoder::open(s.config(), s.clock);
    ASSERT_TRUE(encoder.ok());
    const auto before = s.clock.now();
    EXPECT_EQ(encoder->encode(texture_frame(s.texture.get(), 0)).error(), EncodeError::backend_failure());
    EXPECT_GE(s.clock.now() - before, 500ms);
    EXPECT_LE(s.clock.now() - before, 502ms);
}

TEST(MfVideoEncoder, FramesTheEncoderCannotTakeAreRefused) {
    FakeMfEncoders machine;
    machine.install_h264_class(x264_script());
    auto memory = MfVideoEncoder::open(memory_config());
    ASSERT_TRUE(memory.ok());
    TextureSetup s;
    s.machine.install_listed(MFVideoFormat_H264, true, hardware_script(false, false));
    auto texture = MfVideoEncoder::open(s.config(), s.clock);
    ASSERT_TRUE(texture.ok());
    auto other_device = ComPtr<ID3D11Device>::adopt(s.gpu.make_d3d11_device());
    auto foreign = ComPtr<ID3D11Texture2D>::adopt(s.gpu.make_texture(other_device.get()));

    VideoFrame bgra = nv12_frame(0, kWidth * kHeight * 4);
    bgra.pixel_format = PixelFormat::Bgra;
    VideoFrame wrong_kind = texture_frame(s.texture.get(), 0);
    std::get<GpuFrameHandle>(wrong_kind.storage).kind = GpuFrameHandle::kPair;
    VideoFrame small_texture = texture_frame(s.texture.get(), 0);
    small_texture.width = 32;
    // Textures whose own description is not what the frame says.
    D3D11_TEXTURE2D_DESC nv12_desc = fakes::bgra_texture_desc(kWidth, kHeight);
    nv12_desc.Format = DXGI_FORMAT_NV12;
    auto nv12_texture = fakes::FakeGpu::create_texture(s.device.get(), nv12_desc);
    auto narrow_texture = fakes::FakeGpu::create_texture(s.device.get(), fakes::bgra_texture_desc(kWidth / 2, kHeight));

    struct Case {
        const char* name;
        MfVideoEncoder* encoder;
        VideoFrame frame;
        EncodeError error;
    };
    const Case cases[] = {
        {"texture to a memory encoder", &memory.value(), texture_frame(s.texture.get(), 0), EncodeError::unsupported()},
        // A BGRA picture is not the NV12 its input type declares.
        {"BGRA bytes to a memory encoder", &memory.value(), bgra, EncodeError::unsupported()},
        {"one byte short", &memory.value(), nv12_frame(0, kNv12Size - 1), EncodeError::invalid_input()},
        {"another size in memory", &memory.value(), nv12_frame(0, 32 * 48 * 3 / 2, 32, 48), EncodeError::invalid_input()},
        {"bytes to a texture encoder", &texture.value(), nv12_frame(0), EncodeError::unsupported()},
        {"another GPU kind", &texture.value(), wrong_kind, EncodeError::unsupported()},
        {"another texture size", &texture.value(), small_texture, EncodeError::invalid_input()},
        // The transform reads textures of the encoder's device only.
        {"a texture of another device", &texture.value(), texture_frame(foreign.get(), 0), EncodeError::invalid_input()},
        // The texture's description is read: an NV12 texture is not the BGRA the encoder takes,
        // and a narrower texture is not the frame's size.
        {"a texture of another format", &texture.value(), texture_frame(nv12_texture.get(), 0), EncodeError::invalid_input()},
        {"a texture narrower than its frame", &texture.value(), texture_frame(narrow_texture.get(), 0),
         EncodeError::invalid_input()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto status = c.encoder->encode(c.frame);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), c.error);
    }
    for (const auto& t : machine.transforms()) EXPECT_TRUE(t.inputs.empty());
    // Bytes beyond the picture are ignored; the encoders still work.
    EXPECT_TRUE(memory->encode(nv12_frame(0, kNv12Size + 100)).ok());
    EXPECT_EQ(machine.transforms().at(0).inputs.at(0).length, kNv12Size);
    EXPECT_TRUE(texture->encode(texture_frame(s.texture.get(), 0)).ok());
}

TEST(MfVideoEncoder, OpenRefusesWhatNoTransformCanTake) {
    struct Case {
        const char* name;
        std::function<void(VideoEncodeConfig&)> change;
        EncodeError error;
    };
    const std::vector<Case> cases = {
        {"codec beyond VP9", [](VideoEncodeConfig& c) { c.codec = Codec::Aac; }, EncodeError::unsupported()},
        {"odd width", [](VideoEncodeConfig& c) { c.width = 63; }, EncodeError::invalid_input()},
        {"zero height", [](VideoEncodeConfig& c) { c.height = 0; }, EncodeError::invalid_input()},
        {"three-plane 4:2:0", [](VideoEncodeConfig& c) { c.input_format = PixelFormat::Yuv420Planar; },
         EncodeError::unsupported()},
        {"BGRA from memory", [](VideoEncodeConfig& c) { c.input_format = PixelFormat::Bgra; }, EncodeError::unsupported()},
        {"zero time base denominator", [](VideoEncodeConfig& c) { c.time_base_den = 0; }, EncodeError::invalid_input()},
        {"HEVC with no transform listed", [](VideoEncodeConfig& c) { c.codec = Codec::Hevc; }, EncodeError::unsupported()},
        {"texture mode on a Direct3D 12 device",
         [](VideoEncodeConfig& c) {
             c.cpu_upload = 0;
             c.device = EncodeDevice{EncodeDevice::Kind::D3d12, &c};
         },
         EncodeError::invalid_input()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMfEncoders machine;
        machine.install_h264_class(x264_script());
        VideoEncodeConfig config = memory_config();
        c.change(config);
        auto encoder = MfVideoEncoder::open(config);
        ASSERT_FALSE(encoder.ok());
        EXPECT_EQ(encoder.error(), c.error);
    }
}

TEST(MfVideoEncoder, TransformSearchAndFailuresAtEachStepOfOpen) {
    {
        // No H.264 class registered: the creation fails.
        FakeMfEncoders machine;
        EXPECT_EQ(MfVideoEncoder::open(memory_config()).error(), EncodeError::backend_failure());
    }
    {
        // Software search for AV1: NV12 input, sort-and-filter; a failing activation is skipped.
        FakeMfEncoders machine;
        FakeEncoderScript script = x264_script();
        script.sequence_header = Bytes();
        machine.install_listed(MFVideoFormat_AV1, false, script, true);
        machine.install_listed(MFVideoFormat_AV1, false, script);
        auto encoder = MfVideoEncoder::open(memory_config(Codec::Av1));
        ASSERT_TRUE(encoder.ok());
        EXPECT_EQ(machine.enum_calls().at(0).flags, 0x40u);
        EXPECT_EQ(machine.enum_calls().at(0).input_subtype, MFVideoFormat_NV12);
        EXPECT_EQ(machine.transforms().size(), 1u);
        EXPECT_EQ(encoder->stream_info().codec, Codec::Av1);
    }
    {
        // Only the first hardware transform is asked whether it is Direct3D 11 aware.
        TextureSetup s;
        FakeEncoderScript unaware = hardware_script(false, false);
        unaware.d3d11_aware = false;
        s.machine.install_listed(MFVideoFormat_H264, true, unaware);
        s.machine.install_listed(MFVideoFormat_H264, true, hardware_script(false, false));
        const auto opened = MfVideoEncoder::open(s.config(), s.clock);
        EXPECT_EQ(opened.error(), EncodeError::unsupported());
        EXPECT_EQ(opened.error().step(), "IMFAttributes::GetUINT32(MF_SA_D3D11_AWARE)");
        EXPECT_EQ(opened.error().native_code(), MF_E_ATTRIBUTENOTFOUND);
        EXPECT_EQ(s.machine.transforms().size(), 1u);
    }
    {
        // Nothing listed, or nothing that activates.
        TextureSetup s;
        const auto none = MfVideoEncoder::open(s.config(), s.clock);
        EXPECT_EQ(none.error(), EncodeError::unsupported());
        EXPECT_EQ(none.error().step(), "MFTEnumEx");
        s.machine.install_listed(MFVideoFormat_H264, true, hardware_script(false, false), true);
        const auto refused = MfVideoEncoder::open(s.config(), s.clock);
        EXPECT_EQ(refused.error(), EncodeError::unsupported());
        EXPECT_EQ(refused.error().step(), "IMFActivate::ActivateObject");
        EXPECT_EQ(refused.error().native_code(), E_FAIL);
    }
    for (const char* call : {"MFCreateDXGIDeviceManager", "IMFDXGIDeviceManager::ResetDevice", "IMFTransform::SetOutputType",
                             "MFCreateMediaType", "IMFTransform::ProcessMessage", "IMFTransform::GetOutputStreamInfo"}) {
        SCOPED_TRACE(call);
        TextureSetup s;
        s.machine.install_listed(MFVideoFormat_H264, true, hardware_script(true, false));
        s.machine.fail(call, E_FAIL);
        const int live_before = fakes::live_objects();
        EXPECT_EQ(MfVideoEncoder::open(s.config(), s.clock).error(), EncodeError::backend_failure());
        EXPECT_EQ(fakes::live_objects(), live_before);
    }
    {
        // Without readable attributes a transform is not known to be Direct3D 11 aware.
        TextureSetup s;
        s.machine.install_listed(MFVideoFormat_H264, true, hardware_script(false, false));
        s.machine.fail("IMFTransform::GetAttributes", E_FAIL);
        const auto opened = MfVideoEncoder::open(s.config(), s.clock);
        EXPECT_EQ(opened.error(), EncodeError::unsupported());
        EXPECT_EQ(opened.error().step(), "IMFTransform::GetAttributes");
        EXPECT_EQ(opened.error().native_code(), E_FAIL);
    }
    {
        // GetAttributes is optional: a transform that answers it only once is not a failure; the
        // attributes it gave say what it is.
        TextureSetup s;
        FakeEncoderScript once = hardware_script(true, false);
        once.attributes_once = true;
        s.machine.install_listed(MFVideoFormat_H264, true, once);
        auto encoder = MfVideoEncoder::open(s.config(), s.clock);
        ASSERT_TRUE(encoder.ok()) << encoder.error().message();
        EXPECT_TRUE(encoder->asynchronous());
    }
}

// BGRA frames for a transform that takes NV12 only need the video processor; a device without one
// (as under wine) cannot open such an encoder, and says why. A transform that takes ARGB32 needs none.
TEST(MfVideoEncoder, WithoutAVideoProcessorOnlyATransformTakingBgraOpens) {
    for (const bool accepts_argb : {false, true}) {
        SCOPED_TRACE(accepts_argb);
        TextureSetup s(fakes::FakeD3d11Options{.video = false});
        FakeEncoderScript script = hardware_script(false, false);
        script.accepts_argb = accepts_argb;
        s.machine.install_listed(MFVideoFormat_H264, true, script);
        auto encoder = MfVideoEncoder::open(s.config(), s.clock);
        if (!accepts_argb) {
            ASSERT_FALSE(encoder.ok());
            EXPECT_EQ(encoder.error().kind(), EncodeError::Kind::Unsupported);
            EXPECT_EQ(encoder.error().step(), "QueryInterface(ID3D11VideoDevice)");
            continue;
        }
        ASSERT_TRUE(encoder.ok()) << encoder.error().message();
        fill_bgra(s.texture.get(), {1, 2, 3, 4});
        ASSERT_TRUE(encoder->encode(texture_frame(s.texture.get(), 0)).ok());
        ASSERT_TRUE(encoder->finish().ok());
        const auto t = s.machine.transforms().at(0);
        EXPECT_EQ(t.input_subtype, MFVideoFormat_ARGB32);
        EXPECT_EQ(t.inputs.at(0).texture_desc->Format, DXGI_FORMAT_B8G8R8A8_UNORM);
        EXPECT_EQ(t.inputs.at(0).encoded_pixels, fakes::FakeGpu::bytes_of(s.texture.get()));
    }
}

// A stream change keeps the transform's stale type until the encoder sets the one it now offers;
// only then does output come again, with the new header.
TEST(MfVideoEncoder, AStreamChangeSetsTheOfferedTypeAndTheCodecConfigurationFollowsIt) {
    for (const bool texture_mode : {false, true}) {
        SCOPED_TRACE(texture_mode ? "asynchronous hardware transform" : "memory mode");
        TextureSetup s;
        FakeEncoderScript script = texture_mode ? hardware_script(true, false) : x264_script();
        const Bytes header = script.sequence_header;
        script.header_from_start = false;
        script.stream_change_before = 4;
        // After the change: a header without a PPS, which no avcC record can be built from.
        script.changed_header = Bytes::copy_of(header.span().subspan(0, header.size() - 8));
        if (texture_mode) {
            s.machine.install_listed(MFVideoFormat_H264, true, script);
        } else {
            s.machine.install_h264_class(script);
        }
        auto encoder = MfVideoEncoder::open(texture_mode ? s.config() : memory_config(), s.clock);
        ASSERT_TRUE(encoder.ok());
        EXPECT_TRUE(encoder->stream_info().codec_config.empty());
        const auto frame = [&](int i) { return texture_mode ? texture_frame(s.texture.get(), i) : nv12_frame(i); };
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(encoder->encode(frame(i)).ok());
        const Bytes avcc = encoder->stream_info().codec_config;
        ASSERT_FALSE(avcc.empty());
        EXPECT_EQ(avcc[0], 1);
        for (int i = 3; i < 8; ++i) ASSERT_TRUE(encoder->encode(frame(i)).ok());
        ASSERT_TRUE(encoder->finish().ok());
        EXPECT_EQ(encoder->stream_info().codec_config, script.changed_header);
        expect_x264_packets(drain_packets(*encoder));
    }
}

// A transform that changes its stream again after every new type is given up on, not looped over.
TEST(MfVideoEncoder, EndlessStreamChangesAreABackendFailure) {
    FakeMfEncoders machine;
    FakeEncoderScript script = x264_script();
    script.stream_change_before = 0;
    script.changes_forever = true;
    machine.install_h264_class(script);
    auto encoder = MfVideoEncoder::open(memory_config());
    ASSERT_TRUE(encoder.ok());
    // The frame whose output keeps changing is taken; the next call answers the failure.
    Status<EncodeError> encoded;
    int failed_at = 0;
    for (; failed_at < 5 && encoded.ok(); ++failed_at) encoded = encoder->encode(nv12_frame(failed_at));
    ASSERT_FALSE(encoded.ok());
    EXPECT_EQ(machine.transforms().at(0).inputs.size(), static_cast<std::size_t>(failed_at - 1));
    EXPECT_EQ(encoded.error().kind(), EncodeError::Kind::BackendFailure);
    EXPECT_EQ(encoded.error().step(), "MF_E_TRANSFORM_STREAM_CHANGE");
}

TEST(MfVideoEncoder, FinishAndFailuresLeaveTheEncoderInAKnownState) {
    FakeMfEncoders machine;
    machine.install_h264_class(x264_script());
    auto encoder = MfVideoEncoder::open(memory_config());
    ASSERT_TRUE(encoder.ok());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i)).ok());
    machine.fail("IMFTransform::ProcessInput", E_FAIL);
    EXPECT_EQ(encoder->encode(nv12_frame(4)).error(), EncodeError::backend_failure());
    // What was queued before the failure stays queued.
    EXPECT_EQ(drain_packets(*encoder).size(), 2u);
    ASSERT_TRUE(encoder->finish().ok());
    const std::size_t messages = machine.transforms().at(0).messages.size();
    EXPECT_TRUE(encoder->finish().ok());
    EXPECT_EQ(machine.transforms().at(0).messages.size(), messages);
    EXPECT_EQ(encoder->encode(nv12_frame(5)).error(), EncodeError::closed());
    EXPECT_EQ(drain_packets(*encoder).size(), 2u);
}

// The encoder's error names the failed call and its code, the transform's or one making the input
// sample; a reset device is the encoder's lost device, which every export still answers as the
// backend failure.
TEST(MfVideoEncoder, AFailedCallKeepsItsCodeAndStepAndAResetDeviceIsLost) {
    struct Case {
        const char* name;
        const char* call;
        HRESULT hr;
        EncodeError::Kind kind;
    };
    const Case cases[] = {
        {"failed", "IMFTransform::ProcessInput", E_FAIL, EncodeError::Kind::BackendFailure},
        {"device reset", "IMFTransform::ProcessInput", DXGI_ERROR_DEVICE_RESET, EncodeError::Kind::DeviceLost},
        {"no sample for the frame", "MFCreateSample", E_OUTOFMEMORY, EncodeError::Kind::BackendFailure},
        {"no buffer for the frame", "MFCreateMemoryBuffer", E_OUTOFMEMORY, EncodeError::Kind::BackendFailure},
        {"the frame's buffer not lockable", "IMFMediaBuffer::Lock", E_FAIL, EncodeError::Kind::BackendFailure},
        {"the frame's length refused", "IMFMediaBuffer::SetCurrentLength", E_INVALIDARG,
         EncodeError::Kind::BackendFailure},
        {"the frame's buffer not unlockable", "IMFMediaBuffer::Unlock", MF_E_INVALIDREQUEST,
         EncodeError::Kind::BackendFailure},
        {"the buffer not added", "IMFSample::AddBuffer", E_OUTOFMEMORY, EncodeError::Kind::BackendFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMfEncoders machine;
        machine.install_h264_class(x264_script());
        auto encoder = MfVideoEncoder::open(memory_config());
        ASSERT_TRUE(encoder.ok());
        machine.fail(c.call, c.hr);
        const Status<EncodeError> encoded = encoder->encode(nv12_frame(0));
        ASSERT_FALSE(encoded.ok());
        EXPECT_EQ(encoded.error().kind(), c.kind);
        EXPECT_EQ(encoded.error().native_code(), c.hr);
        EXPECT_EQ(encoded.error().step(), c.call);
        EXPECT_EQ(ffi::encode_error_status(encoded.error()), TAVRINEL_PIPELINE_ENCODER_BACKEND_FAILURE);
    }
}

TEST(MfVideoEncoder, AnEmptyOutputSampleIsABackendFailure) {
    FakeMfEncoders machine;
    FakeEncoderScript script = x264_script();
    script.empty_outputs = true;
    machine.install_h264_class(script);
    auto encoder = MfVideoEncoder::open(memory_config());
    ASSERT_TRUE(encoder.ok());
    // Frame 2 is taken though its output is empty; the next call answers the failure.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i)).ok());
    EXPECT_EQ(encoder->encode(nv12_frame(3)).error(), EncodeError::backend_failure());
}

}  // namespace
}  // namespace tavrinel::encoder::mf

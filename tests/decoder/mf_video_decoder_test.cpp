// The Media Foundation video decoder against the scripted decoder transform of tests/fakes: the
// open (search, media types, streaming), the sample flow (input samples, output steps, stream
// changes, picture copies), flush, and the hardware mode with its textures and events.

#include <gtest/gtest.h>

#include <chrono>

#include "codec/annex_b.hpp"
#include "decoder/decoded_frames.hpp"
#include "decoder/mf/mf_video_decoder.hpp"
#include "decoder/mf/sample_flow.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_mf_buffers.hpp"
#include "fakes/fake_mf_transform.hpp"
#include "ffi/pipeline_status.hpp"
#include "platform/mf/mf_time.hpp"
#include "platform/mf/picture_buffer.hpp"
#include "support/test_bytes.hpp"
#include "support/test_clock.hpp"
#include "tavrinel/pipeline.h"

namespace tavrinel::decoder::mf {

using platform::mf::from_mf_time;
using platform::mf::to_mf_time;

namespace {

using decoder::testing::poll_all;
using fakes::FakeDecoderTransform;
using fakes::FakeOutputBuffer;
using fakes::FakePictureSize;
using fakes::FakeTransformSystem;

VideoDecodeConfig config_for(Codec codec, std::uint32_t width = 64, std::uint32_t height = 48) {
    VideoDecodeConfig config;
    config.codec = codec;
    config.width = width;
    config.height = height;
    config.time_base = {1, 1000};
    return config;
}

FakeDecoderTransform transform_for(GUID subtype = MFVideoFormat_H264) {
    FakeDecoderTransform t;
    t.input_subtype = subtype;
    return t;
}

MediaPacket packet_of(std::vector<std::uint8_t> payload, std::int64_t pts = 0, std::int64_t duration = 1) {
    MediaPacket packet;
    packet.payload = Bytes::adopt(std::move(payload));
    packet.pts = pts;
    packet.duration = duration;
    return packet;
}

MediaPacket access_unit(std::int64_t pts = 0) { return packet_of({0, 0, 0, 1, 0x65, 0x88}, pts); }

std::unique_ptr<MfVideoDecoder> open_ok(const VideoDecodeConfig& config, platform::Clock& clock = platform::system_clock()) {
    auto opened = MfVideoDecoder::open(config, clock);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message());
    return opened.ok() ? std::move(opened).value() : nullptr;
}

std::vector<std::uint8_t> bytes_of(const VideoFrame& frame) {
    const Bytes* bytes = frame.bytes();
    return bytes == nullptr ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(bytes->data(), bytes->data() + bytes->size());
}

DecodeError::Kind error_of(const Status<DecodeError>& status) { return status.error().kind(); }

// ---- Time conversion ----

TEST(MfTime, ConvertsExactlyBothWays) {
    struct Case {
        const char* name;
        std::int64_t t;
        TimeBase tb;
        std::optional<std::int64_t> in;
    };
    const Case into[] = {
        {"90 kHz second", 90000, {1, 90000}, 10'000'000},
        {"truncates toward zero", -1, {1, 3}, -3'333'333},
        {"does not fit", INT64_MAX, {1, 1}, std::nullopt},
        {"huge numerator", 2, {UINT64_MAX, 1}, std::nullopt},
    };
    for (const auto& c : into) EXPECT_EQ(to_mf_time(c.t, c.tb), c.in) << c.name;
    const Case out[] = {
        {"90 kHz second", 10'000'000, {1, 90000}, 90000},
        {"half a unit rounds away from zero", 5, {1, 1'000'000}, 1},
        {"negative half", -5, {1, 1'000'000}, -1},
        {"below half", 4, {1, 1'000'000}, 0},
        {"zero numerator", 5, {0, 1}, std::nullopt},
        {"does not fit", INT64_MAX, {1, UINT32_MAX}, std::nullopt},
    };
    for (const auto& c : out) EXPECT_EQ(from_mf_time(c.t, c.tb), c.in) << c.name;
}

// ---- Open ----

TEST(MfVideoDecoderOpen, RefusesBeforeLookingForATransform) {
    FakeTransformSystem system({transform_for()});
    struct Case {
        const char* name;
        VideoDecodeConfig config;
        DecodeError::Kind kind;
    };
    std::vector<Case> cases;
    cases.push_back({"AAC", config_for(Codec::Aac), DecodeError::Kind::Unsupported});
    auto reserved = config_for(Codec::H264);
    reserved.reserved = true;
    cases.push_back({"reserved", reserved, DecodeError::Kind::Unsupported});
    auto no_den = config_for(Codec::H264);
    no_den.time_base.den = 0;
    cases.push_back({"den 0", no_den, DecodeError::Kind::InvalidInput});
    auto av1_gpu = config_for(Codec::Av1);
    av1_gpu.cpu_output = false;
    av1_gpu.gpu_device = {EncodeDevice::Kind::D3d11, system.device()};
    cases.push_back({"AV1 without cpu output", av1_gpu, DecodeError::Kind::Unsupported});
    auto h264_no_device = config_for(Codec::H264);
    h264_no_device.cpu_output = false;
    cases.push_back({"H.264 hardware without a device", h264_no_device, DecodeError::Kind::InvalidInput});
    auto h264_d3d12 = h264_no_device;
    h264_d3d12.gpu_device = {EncodeDevice::Kind::D3d12, system.device()};
    cases.push_back({"H.264 hardware on a Direct3D 12 device", h264_d3d12, DecodeError::Kind::InvalidInput});
    for (const auto& c : cases) {
        auto opened = MfVideoDecoder::open(c.config);
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_EQ(opened.error().kind(), c.kind) << c.name;
    }
    for (const auto& call : system.calls()) EXPECT_NE(call, "MFTEnumEx");
}

TEST(MfVideoDecoderOpen, FindsTheFirstSynchronousTransformThatActivates) {
    auto broken = transform_for(MFVideoFormat_HEVC);
    broken.activation_fails = true;
    FakeTransformSystem system({transform_for(MFVideoFormat_H264), broken, transform_for(MFVideoFormat_HEVC)});
    auto decoder = open_ok(config_for(Codec::Hevc));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(system.enum_flags(), std::vector<UINT32>{0x41});
    const auto inputs = system.input_types();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_TRUE(inputs[0].subtype == MFVideoFormat_HEVC);
    EXPECT_EQ(inputs[0].frame_size, (UINT64{64} << 32) | 48);
    EXPECT_EQ(inputs[0].interlace, UINT32{2});
    const auto outputs = system.output_types();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_TRUE(outputs[0].subtype == MFVideoFormat_NV12);
    EXPECT_EQ(system.messages(),
              (std::vector<MFT_MESSAGE_TYPE>{MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, MFT_MESSAGE_NOTIFY_START_OF_STREAM}));
    EXPECT_EQ(decoder->stream_info().codec, Codec::Hevc);
    EXPECT_EQ(decoder->stream_info().width, 64u);
}

TEST(MfVideoDecoderOpen, AnAsynchronousFirstTransformIsRefusedEvenWithASynchronousOneAfterIt) {
    auto async = transform_for();
    async.async = true;
    FakeTransformSystem system({async, transform_for()});
    auto opened = MfVideoDecoder::open(config_for(Codec::H264));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), DecodeError::Kind::Unsupported);
}

// IMFTransform::GetAttributes: a transform without attributes (E_NOTIMPL, or any failure) is
// synchronous, and decodes.
TEST(MfVideoDecoderOpen, ATransformWhoseAttributesCannotBeReadIsSynchronous) {
    for (const HRESULT refusal : {E_NOTIMPL, E_FAIL}) {
        FakeTransformSystem system({transform_for()});
        system.fail("IMFTransform::GetAttributes", refusal);
        auto decoder = open_ok(config_for(Codec::H264));
        ASSERT_TRUE(decoder) << refusal;
        ASSERT_TRUE(decoder->push_packet(access_unit(7)).ok());
        const auto frames = poll_all(*decoder);
        ASSERT_EQ(frames.size(), 1u) << refusal;
        EXPECT_EQ(frames[0].pts, 7);
    }
}

TEST(MfVideoDecoderOpen, NothingListedOrActivatedIsUnsupportedAndFailuresAreBackendFailures) {
    {
        FakeTransformSystem system({transform_for(MFVideoFormat_VP90)});
        auto opened = MfVideoDecoder::open(config_for(Codec::Av1));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind(), DecodeError::Kind::Unsupported);
    }
    struct Case {
        const char* call;
        DecodeError::Kind kind;
    };
    const Case cases[] = {
        {"MFTEnumEx", DecodeError::Kind::Unsupported},
        {"IMFActivate::ActivateObject", DecodeError::Kind::Unsupported},
        {"IMFTransform::SetInputType", DecodeError::Kind::BackendFailure},
        {"IMFTransform::SetOutputType", DecodeError::Kind::BackendFailure},
        {"IMFTransform::ProcessMessage", DecodeError::Kind::BackendFailure},
        {"IMFTransform::GetOutputStreamInfo", DecodeError::Kind::BackendFailure},
        {"MFCreateMediaType", DecodeError::Kind::BackendFailure},
    };
    for (const auto& c : cases) {
        FakeTransformSystem system({transform_for()});
        system.fail(c.call, E_FAIL);
        auto opened = MfVideoDecoder::open(config_for(Codec::H264));
        ASSERT_FALSE(opened.ok()) << c.call;
        EXPECT_EQ(opened.error().kind(), c.kind) << c.call;
        EXPECT_TRUE(opened.error().step().starts_with(c.call)) << c.call << ": " << opened.error().step();
        EXPECT_EQ(opened.error().native_code(), E_FAIL) << c.call;
    }
    EXPECT_EQ(fakes::live_objects(), 0);
}

TEST(MfVideoDecoderOpen, AnUnknownSizeSetsNoFrameSize) {
    FakeTransformSystem system({transform_for()});
    auto decoder = open_ok(config_for(Codec::H264, 64, 0));
    const auto inputs = system.input_types();
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_FALSE(inputs[0].frame_size.has_value());
    EXPECT_FALSE(system.output_types()[0].frame_size.has_value());
}

// avcC: version 1, profile 66, level 30, 4-byte lengths, one SPS {67 42}, one PPS {68 ce}.
std::vector<std::uint8_t> avcc(std::uint8_t length_bits = 3) {
    return {1, 66, 0, 30, static_cast<std::uint8_t>(0xFC | length_bits), 0xE1, 0, 2, 0x67, 0x42, 1, 0, 2, 0x68, 0xCE};
}

TEST(MfVideoDecoderOpen, AnAvccRecordBecomesAnAnnexBSequenceHeaderAndOtherConfigurationsPassUnchanged) {
    FakeTransformSystem system({transform_for()});
    auto config = config_for(Codec::H264);
    config.codec_config = Bytes::adopt(avcc());
    auto decoder = open_ok(config);
    EXPECT_EQ(system.input_types().back().sequence_header,
              (std::vector<std::uint8_t>{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE}));
    EXPECT_EQ(decoder->stream_info().codec_config, config.codec_config);

    const std::vector<std::uint8_t> annex_b{0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE};
    config.codec_config = Bytes::copy_of(annex_b);
    auto plain = open_ok(config);
    EXPECT_EQ(system.input_types().back().sequence_header, annex_b);
}

// ---- Sample flow ----

TEST(MfVideoDecoderFlow, LengthPrefixedPacketsReachTheTransformInAnnexBWithTheirTimes) {
    FakeTransformSystem system({transform_for()});
    auto config = config_for(Codec::H264);
    config.codec_config = Bytes::adopt(avcc());
    config.time_base = {1, 90000};
    auto decoder = open_ok(config);
    ASSERT_TRUE(decoder->push_packet(packet_of({0, 0, 0, 2, 0x65, 0x88, 0, 0, 0, 1, 0x06}, 90000, 3000)).ok());
    ASSERT_TRUE(decoder->push_packet(packet_of({0, 0, 1, 0x65, 0x99}, 93000, 0)).ok());
    ASSERT_TRUE(decoder->push_packet(packet_of({0, 0, 0, 1, 0x65}, 96000, -5)).ok());
    const auto inputs = system.inputs();
    ASSERT_EQ(inputs.size(), 3u);
    // The first input carries the configuration's parameter sets in front of its units.
    EXPECT_EQ(inputs[0].payload, (std::vector<std::uint8_t>{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1,
                                                            0x65, 0x88, 0, 0, 0, 1, 0x06}));
    EXPECT_EQ(inputs[0].time, 10'000'000);
    EXPECT_EQ(inputs[0].duration, 333'333);
    EXPECT_EQ(inputs[1].payload, (std::vector<std::uint8_t>{0, 0, 1, 0x65, 0x99}));
    EXPECT_EQ(inputs[1].duration, 1);
    EXPECT_EQ(inputs[2].duration, 1);
    const auto frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].pts, 90000);
    EXPECT_EQ(frames[0].duration, 3000);
    EXPECT_EQ(frames[1].duration, 0);  // 1 unit of 100 ns is 0 in 1/90000
}

// An MP4 sample whose first NAL unit is 1 byte or 256 to 511 bytes long begins with 00 00 00 01 or
// 00 00 01 in its 4-byte length: it is still a length-prefixed sample, rewritten like any other
// (given as it was, the decoder under wine lost and garbled pictures and then failed).
TEST(MfVideoDecoderFlow, ALengthPrefixedPacketThatBeginsLikeAStartCodeIsStillRewritten) {
    std::vector<std::uint8_t> long_unit(300, 0x11);
    long_unit[0] = 0x41;
    std::vector<std::uint8_t> long_sample{0, 0, 0x01, 0x2C};
    long_sample.insert(long_sample.end(), long_unit.begin(), long_unit.end());
    std::vector<std::uint8_t> long_expected{0, 0, 0, 1};
    long_expected.insert(long_expected.end(), long_unit.begin(), long_unit.end());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> sample;
        std::vector<std::uint8_t> given;
    };
    const Case cases[] = {
        {"a 300-byte first unit", long_sample, long_expected},
        {"a 1-byte first unit", {0, 0, 0, 1, 0x09, 0, 0, 0, 2, 0x41, 0x88}, {0, 0, 0, 1, 0x09, 0, 0, 0, 1, 0x41, 0x88}},
        {"Annex B that does not read as lengths", {0, 0, 0, 1, 0x41, 0x88}, {0, 0, 0, 1, 0x41, 0x88}},
    };
    FakeTransformSystem system({transform_for()});
    auto config = config_for(Codec::H264);
    config.codec_config = Bytes::adopt(avcc());
    auto decoder = open_ok(config);
    ASSERT_TRUE(decoder->push_packet(access_unit()).ok());  // takes the parameter sets along
    for (const Case& c : cases) {
        ASSERT_TRUE(decoder->push_packet(packet_of(c.sample)).ok()) << c.name;
        EXPECT_EQ(system.inputs().back().payload, c.given) << c.name;
    }
}

// Decoders need not read the sequence header of the input type (wine's does not): the parameter
// sets of an avcC or hvcC record go in-band before the first picture, after a leading access unit
// delimiter; never with a configuration that was not a record. The hardware mode sets the input
// type again at a stream change, and the transform starts afresh: the stream's latest parameter
// sets (a packet's own replace the configuration's) go in-band again. A software transform keeps
// what it was given, and is given none again.
TEST(MfVideoDecoderFlow, TheConfigurationsParameterSetsGoInBandFirstAndTheLatestAgainWhenTheTransformStartsAfresh) {
    const std::vector<std::uint8_t> sets{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE};
    const std::vector<std::uint8_t> own_sets{0, 0, 0, 1, 0x67, 0x4D, 0, 0, 0, 1, 0x68, 0xEE};
    const std::vector<std::uint8_t> delimiter{0, 0, 0, 1, 0x09, 0xF0};
    const std::vector<std::uint8_t> slice{0, 0, 1, 0x65, 0x88};
    auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "hardware" : "software");
        auto t = transform_for();
        t.changes = {{2, FakePictureSize{32, 16}}};
        if (hardware) {
            t.hardware = true;
            t.d3d11_aware = 1;
            t.provides_samples = true;
            t.buffer = FakeOutputBuffer::Dxgi;
        }
        FakeTransformSystem system({t});
        auto config = config_for(Codec::H264);
        if (hardware) {
            config.cpu_output = false;
            config.gpu_device = {EncodeDevice::Kind::D3d11, system.device()};
        }
        config.codec_config = Bytes::adopt(avcc());
        auto decoder = open_ok(config);
        ASSERT_TRUE(decoder);
        for (int i = 0; i < 4; ++i) {
            const auto payload = i == 1 ? join({delimiter, own_sets, slice}) : join({delimiter, slice});
            ASSERT_TRUE(decoder->push_packet(packet_of(payload, i)).ok());
        }
        const auto inputs = system.inputs();
        ASSERT_EQ(inputs.size(), 4u);
        EXPECT_EQ(inputs[0].payload, join({delimiter, sets, slice}));
        EXPECT_EQ(inputs[1].payload, join({delimiter, own_sets, slice}));
        EXPECT_EQ(inputs[2].payload, join({delimiter, slice}));  // given before the change showed
        EXPECT_EQ(inputs[3].payload, hardware ? join({delimiter, own_sets, slice}) : join({delimiter, slice}));
        EXPECT_EQ(poll_all(*decoder).size(), 4u);
    }
    {
        FakeTransformSystem system({transform_for()});
        auto config = config_for(Codec::H264);
        config.codec_config = Bytes::copy_of(sets);  // already Annex B: the sequence header alone
        auto decoder = open_ok(config);
        ASSERT_TRUE(decoder->push_packet(packet_of(slice)).ok());
        EXPECT_EQ(system.inputs()[0].payload, slice);
    }
    // HEVC: an hvcC record with one VPS, SPS and PPS; its delimiter is NAL unit type 35.
    FakeTransformSystem system({transform_for(MFVideoFormat_HEVC)});
    auto config = config_for(Codec::Hevc);
    config.codec_config = Bytes::adopt({1, 1, 0x60, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 0x1E, 0xF0, 0, 0xFC, 0xFD, 0xF8, 0xF8,
                                        0, 0, 0x0F, 3, 0xA0, 0, 1, 0, 2, 0x40, 1, 0xA1, 0, 1, 0, 2, 0x42, 1, 0xA2, 0,
                                        1, 0, 2, 0x44, 1});
    auto decoder = open_ok(config);
    const std::vector<std::uint8_t> hevc_delimiter{0, 0, 0, 1, 0x46, 0x01, 0x50};
    const std::vector<std::uint8_t> hevc_slice{0, 0, 0, 1, 0x26, 0x01, 0xAF};
    ASSERT_TRUE(decoder->push_packet(packet_of(join({hevc_delimiter, hevc_slice}))).ok());
    EXPECT_EQ(system.inputs()[0].payload,
              join({hevc_delimiter, {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x44, 1}, hevc_slice}));
}

// A stream that changes its picture size with new parameter sets in-band (an MP4 file of two
// sizes, each part's SPS and PPS before its first picture), decoded as wine 10's H.264 decoder
// does it: the pictures of the new SPS come out at its size after a stream change, and the
// decoder keeps what the stream gave it. The configuration's parameter sets (the first size's)
// given again after the change would take the decoder back to the old size.
TEST(MfVideoDecoderFlow, AnInBandResolutionChangeKeepsTheNewSize) {
    const std::vector<std::uint8_t> first_sps{0x67, 0x42};
    const std::vector<std::uint8_t> second_sps{0x67, 0x42, 0x01};
    // Length-prefixed samples as an MP4 file holds them, and what the transform is to be given
    // for them: the same units in Annex B.
    using Units = std::vector<std::vector<std::uint8_t>>;
    auto framed = [](const Units& units, bool annex_b) {
        std::vector<std::uint8_t> out;
        for (const auto& unit : units) {
            out.insert(out.end(), {0, 0, 0, annex_b ? std::uint8_t{1} : static_cast<std::uint8_t>(unit.size())});
            out.insert(out.end(), unit.begin(), unit.end());
        }
        return out;
    };
    const std::vector<std::uint8_t> idr{0x65, 0x88};
    const std::vector<std::uint8_t> slice{0x41, 0x9A};
    auto t = transform_for();
    t.delay = 1;
    // Wine's decoder flags the first picture of every new caps, the stream's first too
    // (dlls/winegstreamer/wg_transform.c: output_caps_changed is set by each caps event).
    t.change_before_first_output = true;
    t.sps_sizes = {{first_sps, FakePictureSize{64, 48}}, {second_sps, FakePictureSize{32, 16}}};
    FakeTransformSystem system({t});
    auto config = config_for(Codec::H264);
    config.codec_config = Bytes::adopt(avcc());
    auto decoder = open_ok(config);
    ASSERT_TRUE(decoder);
    const std::vector<Units> samples{
        {idr}, {slice}, {second_sps, {0x68, 0xCF}, idr}, {slice}, {slice}, {slice}};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(decoder->push_packet(packet_of(framed(samples[i], false), static_cast<std::int64_t>(i))).ok()) << i;
    }
    ASSERT_TRUE(decoder->flush().ok());
    const auto frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), samples.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const FakePictureSize size = i < 2 ? FakePictureSize{64, 48} : FakePictureSize{32, 16};
        EXPECT_EQ(frames[i].width, size.width) << "picture " << i;
        EXPECT_EQ(frames[i].height, size.height) << "picture " << i;
        EXPECT_EQ(bytes_of(frames[i]), FakeTransformSystem::expected_picture(static_cast<int>(i), size.width, size.height))
            << "picture " << i;
    }
    EXPECT_EQ(decoder->stream_info().width, 32u);
    EXPECT_EQ(decoder->stream_info().height, 16u);
    // Only the first input carried the configuration's parameter sets; the others went as given.
    const auto inputs = system.inputs();
    ASSERT_EQ(inputs.size(), samples.size());
    for (std::size_t i = 1; i < inputs.size(); ++i) EXPECT_EQ(inputs[i].payload, framed(samples[i], true)) << "input " << i;
}

TEST(MfVideoDecoderFlow, PacketsThatCannotBecomeInputAreInvalidAndDiscardedOnesAreDropped) {
    FakeTransformSystem system({transform_for()});
    auto config = config_for(Codec::H264);
    config.codec_config = Bytes::adopt(avcc(2));  // 3-byte lengths, which no rewriting takes
    auto decoder = open_ok(config);
    EXPECT_EQ(error_of(decoder->push_packet(packet_of({}))), DecodeError::Kind::InvalidInput);
    EXPECT_EQ(error_of(decoder->push_packet(packet_of({0, 0, 2, 0x65, 0x88}))), DecodeError::Kind::InvalidInput);
    auto discarded = access_unit();
    discarded.discard = true;
    EXPECT_TRUE(decoder->push_packet(discarded).ok());
    EXPECT_TRUE(system.inputs().empty());
    // A packet already in Annex B is taken as it is.
    EXPECT_TRUE(decoder->push_packet(access_unit()).ok());
    EXPECT_EQ(system.inputs().size(), 1u);
}

TEST(MfVideoDecoderFlow, DelayedPicturesComeOutAtTheFlushAndTheDecoderThenRefusesInput) {
    auto t = transform_for();
    t.delay = 2;
    FakeTransformSystem system({t});
    auto decoder = open_ok(config_for(Codec::H264));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(decoder->push_packet(access_unit(i)).ok());
    auto frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(bytes_of(frames[1]), FakeTransformSystem::expected_picture(1, 64, 48));
    ASSERT_TRUE(decoder->flush().ok());
    frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].pts, 3);
    EXPECT_EQ(error_of(decoder->push_packet(access_unit())), DecodeError::Kind::Closed);
    const auto sent = system.messages().size();
    EXPECT_TRUE(decoder->flush().ok());
    EXPECT_EQ(system.messages().size(), sent);
    const auto messages = system.messages();
    EXPECT_EQ(std::vector<MFT_MESSAGE_TYPE>(messages.end() - 3, messages.end()),
              (std::vector<MFT_MESSAGE_TYPE>{MFT_MESSAGE_NOTIFY_END_OF_STREAM, MFT_MESSAGE_COMMAND_DRAIN,
                                             MFT_MESSAGE_NOTIFY_END_STREAMING}));
}

// Wine 10's H.264 decoder times its pictures by counting them at 30000/1001 per second: the
// pictures take the packets' times and durations in presentation order instead. A transform that
// keeps the packets' times keeps them.
TEST(MfVideoDecoderFlow, PicturesTakeThePacketsTimesWhenTheTransformCountsItsOwn) {
    struct Case {
        const char* name;
        bool counts;
        int delay;                               // pictures held back, as for reordering
        std::vector<std::int64_t> decode_order;  // packet times, each packet 40 long
        std::vector<std::int64_t> expected;
    };
    const Case cases[] = {
        {"counted, in order", true, 0, {0, 40, 80, 120}, {0, 40, 80, 120}},
        {"counted, reordered", true, 2, {0, 120, 40, 80}, {0, 40, 80, 120}},
        {"kept", false, 1, {0, 40, 80, 120}, {0, 40, 80, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = transform_for();
        t.counts_its_own_times = c.counts;
        t.delay = c.delay;
        FakeTransformSystem system({t});
        auto decoder = open_ok(config_for(Codec::H264));
        ASSERT_TRUE(decoder);
        for (const std::int64_t pts : c.decode_order) {
            ASSERT_TRUE(decoder->push_packet(packet_of({0, 0, 0, 1, 0x65, 0x88}, pts, 40)).ok());
        }
        ASSERT_TRUE(decoder->flush().ok());
        const auto frames = poll_all(*decoder);
        ASSERT_EQ(frames.size(), c.expected.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].pts, c.expected[i]) << "picture " << i;
            EXPECT_EQ(frames[i].duration, 40) << "picture " << i;
        }
    }
}

TEST(MfVideoDecoderFlow, FollowsStreamChangesBeforeTheFirstPictureAndLater) {
    auto t = transform_for(MFVideoFormat_HEVC);
    t.picture = {32, 16};
    t.change_before_first_output = true;
    t.changes = {{2, FakePictureSize{48, 32}}};
    t.offered_subtypes = {MFVideoFormat_YUY2, MFVideoFormat_NV12};
    FakeTransformSystem system({t});
    auto decoder = open_ok(config_for(Codec::Hevc, 0, 0));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(decoder->push_packet(access_unit(i)).ok());
    const auto frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].width, 32u);
    EXPECT_EQ(frames[1].height, 16u);
    EXPECT_EQ(bytes_of(frames[1]), FakeTransformSystem::expected_picture(1, 32, 16));
    EXPECT_EQ(frames[2].width, 48u);
    EXPECT_EQ(bytes_of(frames[3]), FakeTransformSystem::expected_picture(3, 48, 32));
    EXPECT_EQ(decoder->stream_info().width, 48u);
    EXPECT_EQ(decoder->stream_info().height, 32u);
    // The offered NV12 type is the one set, never the YUY2 one before it.
    for (const auto& type : system.output_types()) EXPECT_TRUE(type.subtype == MFVideoFormat_NV12);
}

TEST(MfVideoDecoderFlow, AStreamChangeWithoutAnNv12OfferIsUnsupportedAndQueuedPicturesStay) {
    auto t = transform_for();
    t.changes = {{1, FakePictureSize{32, 32}}};
    t.offered_subtypes = {MFVideoFormat_NV12, MFVideoFormat_YUY2};
    FakeTransformSystem system({t});
    auto decoder = open_ok(config_for(Codec::H264));
    ASSERT_TRUE(decoder->push_packet(access_unit(0)).ok());
    // The next change is answered with the YUY2 type alone.
    system.fail("IMFTransform::GetOutputAvailableType", MF_E_NO_MORE_TYPES);
    EXPECT_EQ(error_of(decoder->push_packet(access_unit(1))), DecodeError::Kind::Unsupported);
    auto kept = decoder->poll_frame();
    ASSERT_TRUE(kept.ok() && kept.value());
    EXPECT_EQ(kept.value()->pts, 0);
    // The next poll asks the transform again, which still waits for an output type.
    system.fail("IMFTransform::GetOutputAvailableType", E_FAIL);
    EXPECT_EQ(decoder->poll_frame().error().kind(), DecodeError::Kind::BackendFailure);
}

TEST(MfVideoDecoderFlow, ATransformThatKeepsChangingItsStreamFailsInsteadOfLoopingForEver) {
    auto t = transform_for();
    t.endless_changes = true;
    FakeTransformSystem system({t});
    auto decoder = open_ok(config_for(Codec::H264));
    EXPECT_EQ(error_of(decoder->push_packet(access_unit())), DecodeError::Kind::BackendFailure);
    int set = 0;
    for (const auto& call : system.calls()) set += call == "IMFTransform::SetOutputType";
    EXPECT_EQ(set, 1 + MfVideoDecoder::kMaxRenegotiations);
}

TEST(MfVideoDecoderFlow, ARefusedInputIsABackendFailureAndTheDecoderGoesOn) {
    FakeTransformSystem system({transform_for()});
    auto decoder = open_ok(config_for(Codec::H264));
    system.fail("IMFTransform::ProcessInput", MF_E_NOTACCEPTING);
    EXPECT_EQ(error_of(decoder->push_packet(access_unit())), DecodeError::Kind::BackendFailure);
    system.restore("IMFTransform::ProcessInput");
    ASSERT_TRUE(decoder->push_packet(access_unit(7)).ok());
    const auto frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pts, 7);
}

// A failed call keeps its code and its name, whether the transform refused the input, the input
// sample could not be made, or the picture could not be read out of the transform's buffer; a
// device that went away under the transform is the decoder's lost device, which the exports answer
// as the backend failure.
TEST(MfVideoDecoderFlow, AFailedCallKeepsItsCodeAndStepAndARemovedDeviceIsLost) {
    struct Case {
        const char* name;
        const char* call;
        HRESULT hr;
        DecodeError::Kind kind;
        FakeOutputBuffer buffer;
    };
    const Case cases[] = {
        {"refused", "IMFTransform::ProcessInput", MF_E_NOTACCEPTING, DecodeError::Kind::BackendFailure,
         FakeOutputBuffer::Contiguous},
        {"device removed", "IMFTransform::ProcessInput", DXGI_ERROR_DEVICE_REMOVED, DecodeError::Kind::DeviceLost,
         FakeOutputBuffer::Contiguous},
        {"no sample for the input", "MFCreateSample", E_OUTOFMEMORY, DecodeError::Kind::BackendFailure,
         FakeOutputBuffer::Contiguous},
        {"no buffer for the input", "MFCreateMemoryBuffer", E_OUTOFMEMORY, DecodeError::Kind::BackendFailure,
         FakeOutputBuffer::Contiguous},
        {"the input buffer not lockable", "IMFMediaBuffer::Lock", E_FAIL, DecodeError::Kind::BackendFailure,
         FakeOutputBuffer::Contiguous},
        {"the picture not lockable", "IMF2DBuffer2::Lock2DSize", E_FAIL, DecodeError::Kind::BackendFailure,
         FakeOutputBuffer::TwoDBounded},
        {"the picture not unlockable", "IMF2DBuffer::Unlock2D", MF_E_INVALIDREQUEST, DecodeError::Kind::BackendFailure,
         FakeOutputBuffer::TwoD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = transform_for();
        t.buffer = c.buffer;
        t.provides_samples = c.buffer != FakeOutputBuffer::Contiguous;
        FakeTransformSystem system({t});
        auto decoder = open_ok(config_for(Codec::H264));
        system.fail(c.call, c.hr);
        const Status<DecodeError> pushed = decoder->push_packet(access_unit());
        ASSERT_FALSE(pushed.ok());
        EXPECT_EQ(pushed.error().kind(), c.kind);
        EXPECT_EQ(pushed.error().native_code(), c.hr);
        EXPECT_EQ(pushed.error().step(), c.call);
        EXPECT_EQ(ffi::decode_error_status(pushed.error()), TAVRINEL_PIPELINE_DECODER_BACKEND_FAILURE);
    }
}

// Pictures in every buffer shape the transform hands out come out tightly packed, odd sizes with
// ceil(height / 2) chroma rows of 2 x ceil(width / 2) bytes.
TEST(MfVideoDecoderFlow, PicturesArePackedFromEveryBufferShape) {
    struct Case {
        const char* name;
        FakeOutputBuffer buffer;
        bool provides;
        std::int32_t pitch;
        std::optional<std::int32_t> default_stride;
        FakePictureSize size;
    };
    const Case cases[] = {
        {"our buffer, tight", FakeOutputBuffer::Contiguous, false, 0, std::nullopt, {64, 48}},
        {"our buffer, stride wider than the picture", FakeOutputBuffer::Contiguous, false, 0, 80, {64, 48}},
        {"its buffer, stride wider", FakeOutputBuffer::Contiguous, true, 0, 96, {70, 30}},
        {"2-D, pitch wider", FakeOutputBuffer::TwoD, true, 128, std::nullopt, {64, 48}},
        {"2-D, negative pitch", FakeOutputBuffer::TwoD, true, -64, std::nullopt, {64, 48}},
        {"bounded 2-D, negative pitch", FakeOutputBuffer::TwoDBounded, true, -80, std::nullopt, {64, 48}},
        {"bounded 2-D, odd size", FakeOutputBuffer::TwoDBounded, true, 16, std::nullopt, {7, 1081}},
        {"our buffer, odd size", FakeOutputBuffer::Contiguous, false, 0, std::nullopt, {5, 9}},
    };
    for (const auto& c : cases) {
        auto t = transform_for();
        t.buffer = c.buffer;
        t.provides_samples = c.provides;
        t.pitch = c.pitch;
        t.default_stride = c.default_stride;
        t.picture = c.size;
        t.change_before_first_output = true;
        FakeTransformSystem system({t});
        auto decoder = open_ok(config_for(Codec::H264, c.size.width, c.size.height));
        ASSERT_TRUE(decoder->push_packet(access_unit()).ok()) << c.name;
        const auto frames = poll_all(*decoder);
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_EQ(bytes_of(frames[0]), FakeTransformSystem::expected_picture(0, c.size.width, c.size.height)) << c.name;
        EXPECT_EQ(system.locks_held(), 0) << c.name;
    }
    EXPECT_EQ(platform::mf::nv12_packed_size(1920, 1081), 1920u * 1081 + 1920u * 541);
}

// Windows' H.264 decoder writes whole macroblocks and states the shown part as the minimum display
// aperture of the type it offers: pictures come out at the shown size, read at the stated stride,
// and a 1080p stream does not come out 1920x1088 with the padding rows in it.
TEST(MfVideoDecoderFlow, PicturesAreTheShownPartOfTheFrameAtItsStride) {
    struct Case {
        const char* name;
        FakePictureSize shown;
        FakeOutputBuffer buffer;
        bool provides;
        std::optional<std::int32_t> default_stride;
    };
    const Case cases[] = {
        {"1080p in our buffer", {1920, 1080}, FakeOutputBuffer::Contiguous, false, std::nullopt},
        {"82x84 in its buffer, a wider stride", {82, 84}, FakeOutputBuffer::Contiguous, true, 128},
        {"330x250 in a bounded 2-D buffer", {330, 250}, FakeOutputBuffer::TwoDBounded, true, std::nullopt},
        {"odd 7x9 in a 2-D buffer", {7, 9}, FakeOutputBuffer::TwoD, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = transform_for();
        t.picture = c.shown;
        t.buffer = c.buffer;
        t.provides_samples = c.provides;
        t.default_stride = c.default_stride;
        FakeTransformSystem system({t});
        auto decoder = open_ok(config_for(Codec::H264, c.shown.width, c.shown.height));
        ASSERT_TRUE(decoder);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(decoder->push_packet(access_unit(i)).ok());
        const auto frames = poll_all(*decoder);
        ASSERT_EQ(frames.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(frames[i].width, c.shown.width);
            EXPECT_EQ(frames[i].height, c.shown.height);
            EXPECT_EQ(bytes_of(frames[i]), FakeTransformSystem::expected_picture(i, c.shown.width, c.shown.height));
        }
        EXPECT_EQ(decoder->stream_info().width, c.shown.width);
        EXPECT_EQ(decoder->stream_info().height, c.shown.height);
        EXPECT_EQ(system.locks_held(), 0);
    }
}

// Wine's H.264 decoder offers the frame in whole macroblocks with no aperture: the pictures are
// then cut to the window of the stream's own SPS, from the configuration or in-band, so a 1080p
// stream does not come out 1920x1088. A stated aperture still wins.
TEST(MfVideoDecoderFlow, WithoutAnApertureThePicturesAreTheWindowOfTheStreamsSps) {
    // Each fixture's parameter sets alone, in Annex B: 50x38 in a 64x48 frame, and 48x42 at
    // (6, 4) of a 64x48 frame.
    auto parameter_sets = [](const char* fixture) {
        const auto stream = ::tavrinel::testing::read_fixture(fixture);
        std::vector<std::uint8_t> sets;
        codec::AnnexBNalIter units(stream);
        while (auto unit = units.next()) {
            const int type = (*unit)[0] & 0x1F;
            if (type != 7 && type != 8) continue;
            sets.insert(sets.end(), {0, 0, 0, 1});
            sets.insert(sets.end(), unit->begin(), unit->end());
        }
        return sets;
    };
    const auto cropped = parameter_sets("h264/crop_50x38.h264");
    const auto all_sides = parameter_sets("h264/crop_all_sides_48x42.h264");
    struct Case {
        const char* name;
        FakePictureSize picture;  // what the transform decodes, at the top left of its frame
        bool states_shown_part;
        std::vector<std::uint8_t> configuration;
        std::vector<std::uint8_t> in_band;  // in front of the first packet
        ShownWindow expected;
    };
    const Case cases[] = {
        {"the configuration's SPS", {50, 38}, false, cropped, {}, {0, 0, 50, 38}},
        {"an in-band SPS", {50, 38}, false, {}, cropped, {0, 0, 50, 38}},
        {"cut on every side", {64, 48}, false, all_sides, {}, {6, 4, 48, 42}},
        {"a later SPS replaces the configuration's", {50, 38}, false, all_sides, cropped, {0, 0, 50, 38}},
        {"the transform's aperture first", {50, 38}, true, all_sides, {}, {0, 0, 50, 38}},
        {"no SPS: the whole frame", {64, 48}, false, {}, {}, {0, 0, 64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = transform_for();
        t.picture = c.picture;
        t.states_shown_part = c.states_shown_part;
        t.change_before_first_output = true;
        FakeTransformSystem system({t});
        auto config = config_for(Codec::H264, 0, 0);
        config.codec_config = Bytes::copy_of(c.configuration);
        auto decoder = open_ok(config);
        ASSERT_TRUE(decoder);
        std::vector<std::uint8_t> first = c.in_band;
        const MediaPacket unit = access_unit();
        first.insert(first.end(), unit.payload.data(), unit.payload.data() + unit.payload.size());
        ASSERT_TRUE(decoder->push_packet(packet_of(first, 0)).ok());
        ASSERT_TRUE(decoder->push_packet(access_unit(1)).ok());
        const auto frames = poll_all(*decoder);
        ASSERT_EQ(frames.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(frames[i].width, c.expected.width);
            EXPECT_EQ(frames[i].height, c.expected.height);
            EXPECT_EQ(bytes_of(frames[i]), FakeTransformSystem::expected_picture(i, c.expected.width, c.expected.height,
                                                                                 c.expected.x, c.expected.y));
        }
        EXPECT_EQ(decoder->stream_info().width, c.expected.width);
        EXPECT_EQ(decoder->stream_info().height, c.expected.height);
    }
}

// The geometry of an output type: the aperture must lie inside the frame; without one the whole
// frame is shown.
TEST(MfVideoDecoderFlow, TheOutputTypesGeometryIsCheckedAgainstItsFrame) {
    auto area = [](std::int16_t x, std::int16_t y, std::int32_t width, std::int32_t height) {
        std::vector<std::uint8_t> bytes(16, 0);
        const std::uint32_t fields[] = {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        const std::size_t at[] = {2, 6, 8, 12};
        const std::size_t size[] = {2, 2, 4, 4};
        for (int f = 0; f < 4; ++f) {
            for (std::size_t i = 0; i < size[f]; ++i) bytes[at[f] + i] = static_cast<std::uint8_t>(fields[f] >> (8 * i));
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> aperture;
        std::optional<OutputGeometry> geometry;  // none: BackendFailure
    };
    const Case cases[] = {
        {"no aperture", std::nullopt, OutputGeometry{96, 96, 0, 0, 96, 96, 96}},
        {"inside", area(0, 0, 82, 84), OutputGeometry{96, 96, 0, 0, 82, 84, 96}},
        {"offset", area(4, 2, 88, 90), OutputGeometry{96, 96, 4, 2, 88, 90, 96}},
        {"wider than the frame", area(0, 0, 97, 84), std::nullopt},
        {"past the bottom", area(0, 8, 82, 90), std::nullopt},
        {"negative offset", area(-2, 0, 82, 84), std::nullopt},
        {"empty", area(0, 0, 0, 84), std::nullopt},
        {"not an area", std::vector<std::uint8_t>(12, 0), std::nullopt},
    };
    const auto log = std::make_shared<fakes::MfObjectLog>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto type = platform::ComPtr<fakes::FakeMfMediaType>::adopt(new fakes::FakeMfMediaType(log));
        type->put(MF_MT_FRAME_SIZE, (UINT64{96} << 32) | 96);
        type->put(MF_MT_DEFAULT_STRIDE, UINT32{96});
        if (c.aperture) type->put(MF_MT_MINIMUM_DISPLAY_APERTURE, *c.aperture);
        const auto geometry = output_geometry(*type.get());
        ASSERT_EQ(geometry.ok(), c.geometry.has_value());
        if (!c.geometry) continue;
        EXPECT_EQ(geometry.value().x, c.geometry->x);
        EXPECT_EQ(geometry.value().y, c.geometry->y);
        EXPECT_EQ(geometry.value().width, c.geometry->width);
        EXPECT_EQ(geometry.value().height, c.geometry->height);
        EXPECT_EQ(geometry.value().frame_height, c.geometry->frame_height);
        EXPECT_EQ(geometry.value().stride, c.geometry->stride);
    }
}

TEST(MfVideoDecoderFlow, AnOutputBufferTooShortForThePictureIsRefusedWithoutReadingPastIt) {
    auto t = transform_for();
    t.default_stride = 80;  // the transform writes 80-byte rows into a buffer sized for 64
    t.output_size = 64 * 72;
    FakeTransformSystem system({t});
    auto decoder = open_ok(config_for(Codec::H264));
    EXPECT_EQ(error_of(decoder->push_packet(access_unit())), DecodeError::Kind::BackendFailure);
    EXPECT_EQ(system.locks_held(), 0);
}

// ---- Hardware mode ----

VideoDecodeConfig hardware_config(FakeTransformSystem& system) {
    auto config = config_for(Codec::H264);
    config.cpu_output = false;
    config.gpu_device = {EncodeDevice::Kind::D3d11, system.device()};
    return config;
}

FakeDecoderTransform hardware_transform(bool async) {
    auto t = transform_for();
    t.hardware = true;
    t.async = async;
    t.input_requests_at_start = async ? 2 : 1;
    t.d3d11_aware = 1;
    t.provides_samples = true;
    t.buffer = FakeOutputBuffer::Dxgi;
    return t;
}

TEST(MfVideoDecoderHardware, HandsOutTexturesValidUntilTheNextCall) {
    for (const bool async : {false, true}) {
        FakeTransformSystem system({hardware_transform(async)});
        tavrinel::testing::TestClock clock;
        auto decoder = open_ok(hardware_config(system), clock);
        ASSERT_TRUE(decoder) << async;
        EXPECT_TRUE(system.multithread_protected());
        EXPECT_EQ(system.enum_flags(), std::vector<UINT32>{0x44});
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(decoder->push_packet(access_unit(i)).ok()) << async;
        auto polled = decoder->poll_frame();
        ASSERT_TRUE(polled.ok() && polled.value()) << async;
        const GpuFrameHandle* gpu = polled.value()->gpu();
        ASSERT_NE(gpu, nullptr);
        EXPECT_EQ(gpu->kind, GpuFrameHandle::kD3d11Texture);
        EXPECT_NE(gpu->pointer, nullptr);
        EXPECT_EQ(polled.value()->pts, 0);
        EXPECT_EQ(system.textures_alive(), 3);
        ASSERT_TRUE(decoder->poll_frame().ok());
        EXPECT_EQ(system.textures_alive(), 2) << "the first texture goes at the next call";
        ASSERT_TRUE(decoder->flush().ok());
        EXPECT_EQ(system.textures_alive(), 1);
        decoder.reset();
        EXPECT_EQ(system.textures_alive(), 0);
        EXPECT_EQ(fakes::live_objects(), 1) << "only the machine's device is left";
    }
}

TEST(MfVideoDecoderHardware, ATransformThatIsNotDirect3d11AwareIsUnsupported) {
    auto t = hardware_transform(false);
    t.d3d11_aware = std::nullopt;
    FakeTransformSystem system({t});
    auto opened = MfVideoDecoder::open(hardware_config(system));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind(), DecodeError::Kind::Unsupported);
    EXPECT_EQ(opened.error().step(), "IMFAttributes::GetUINT32(MF_SA_D3D11_AWARE)");
    EXPECT_EQ(opened.error().native_code(), MF_E_ATTRIBUTENOTFOUND);
}

TEST(MfVideoDecoderHardware, AnAsynchronousTransformThatNeverAsksForInputFailsAfterHalfASecond) {
    FakeTransformSystem system({hardware_transform(true)});
    tavrinel::testing::TestClock clock;
    auto decoder = open_ok(hardware_config(system), clock);
    ASSERT_TRUE(decoder->push_packet(access_unit()).ok());
    // The transform holds its picture and asks for nothing more while it waits to hand it out.
    system.fail("IMFTransform::ProcessOutput", MF_E_TRANSFORM_NEED_MORE_INPUT);
    ASSERT_TRUE(decoder->push_packet(access_unit(1)).ok());
    EXPECT_EQ(error_of(decoder->push_packet(access_unit(2))), DecodeError::Kind::BackendFailure);
    EXPECT_GE(clock.sleep_count(), 500u);
    EXPECT_LE(clock.sleep_count(), 502u);
}

// An asynchronous transform announces its drain's last pictures only when it has worked them out;
// the flush collects them until the drain's end, and gives up half a second after the drain.
TEST(MfVideoDecoderHardware, AnAsynchronousFlushWaitsForTheDrainsEndWithinHalfASecond) {
    struct Case {
        int drain_latency;
        std::size_t frames;
        std::size_t min_sleeps;
        std::size_t max_sleeps;
    };
    for (const Case c : {Case{5, 2, 4, 6}, Case{100'000, 0, 500, 502}}) {
        auto t = hardware_transform(true);
        t.delay = 2;
        t.drain_latency = c.drain_latency;
        FakeTransformSystem system({t});
        tavrinel::testing::TestClock clock;
        auto decoder = open_ok(hardware_config(system), clock);
        ASSERT_TRUE(decoder);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(decoder->push_packet(access_unit(i)).ok()) << c.drain_latency;
        EXPECT_EQ(poll_all(*decoder).size(), 2u);
        const std::size_t sleeps_before = clock.sleep_count();
        ASSERT_TRUE(decoder->flush().ok()) << c.drain_latency;
        const auto frames = poll_all(*decoder);
        ASSERT_EQ(frames.size(), c.frames) << c.drain_latency;
        if (c.frames == 2) {
            EXPECT_EQ(frames[1].pts, 3);
        }
        EXPECT_GE(clock.sleep_count() - sleeps_before, c.min_sleeps) << c.drain_latency;
        EXPECT_LE(clock.sleep_count() - sleeps_before, c.max_sleeps) << c.drain_latency;
        EXPECT_EQ(system.messages().back(), MFT_MESSAGE_NOTIFY_END_STREAMING);
    }
}

// After a stream change the current output type is still the old one until the client sets
// another, and a type at the old size is refused: the hardware mode takes the offered type, and
// its textures carry the shown size.
TEST(MfVideoDecoderHardware, AStreamChangeTakesTheOfferedTypeNotTheStaleCurrentOne) {
    auto t = hardware_transform(false);
    t.changes = {{1, FakePictureSize{82, 84}}};
    FakeTransformSystem system({t});
    auto decoder = open_ok(hardware_config(system));
    ASSERT_TRUE(decoder);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(decoder->push_packet(access_unit(i)).ok()) << i;
    const auto frames = poll_all(*decoder);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].width, 64u);
    EXPECT_EQ(frames[2].width, 82u);
    EXPECT_EQ(frames[2].height, 84u);
    EXPECT_EQ(system.output_types().back().frame_size, (UINT64{96} << 32) | 96);
    EXPECT_EQ(decoder->stream_info().height, 84u);
}

// The transform's surfaces are few; a texture handed out goes back at the next call, so a host
// that polls what each packet gives decodes on past the pool's size.
TEST(MfVideoDecoderHardware, TexturesGoBackToTheTransformsBoundedPool) {
    auto t = hardware_transform(false);
    t.surface_pool = 2;
    FakeTransformSystem system({t});
    auto decoder = open_ok(hardware_config(system));
    ASSERT_TRUE(decoder);
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(decoder->push_packet(access_unit(i)).ok()) << i;
        auto polled = decoder->poll_frame();
        ASSERT_TRUE(polled.ok() && polled.value()) << i;
        EXPECT_EQ(polled.value()->pts, i);
    }
    // Pictures left queued hold their surfaces: with all of them held the transform has none to
    // decode into, and says so.
    for (int i = 8; i < 10; ++i) ASSERT_TRUE(decoder->push_packet(access_unit(i)).ok()) << i;
    const Status<DecodeError> exhausted = decoder->push_packet(access_unit(10));
    ASSERT_FALSE(exhausted.ok());
    EXPECT_EQ(exhausted.error().native_code(), static_cast<std::int32_t>(0xC00D4A3Eu));  // MF_E_SAMPLEALLOCATOR_EMPTY
    decoder.reset();
    EXPECT_EQ(system.textures_alive(), 0);
}

// A hardware transform set to a new input type at a stream change starts afresh, without the
// parameter sets it was given, and decodes no slice whose PPS and SPS it lacks: it is given the
// stream's latest set of each kind and id, in-band and as the input type's sequence header.
// Whatever packets the sets came in: a PPS alone, an SPS and a PPS each in a packet of its own,
// or the new size's SPS and PPS in front of its first picture (as in an MP4 file of two sizes).
TEST(MfVideoDecoderHardware, ARestartedTransformHasTheStreamsLatestParameterSets) {
    using Unit = std::vector<std::uint8_t>;
    // NAL header, profile_idc 66, constraint flags, level_idc (3.0 and 3.1), seq_parameter_set_id
    // 0, the rest.
    const Unit sps_a{0x67, 0x42, 0xC0, 0x1E, 0xAB};
    const Unit sps_b{0x67, 0x42, 0xC0, 0x1F, 0xAB};
    // NAL header, pic_parameter_set_id (0, 1), seq_parameter_set_id 0, the rest.
    const Unit pps_0{0x68, 0xCE};
    const Unit pps_1{0x68, 0x5C};
    // An IDR slice: first_mb_in_slice 0, slice_type 7, pic_parameter_set_id (0, 1).
    const Unit idr_0{0x65, 0x88, 0x80};
    const Unit idr_1{0x65, 0x88, 0x40};
    auto annex_b = [](std::initializer_list<Unit> units) {
        Unit out;
        for (const Unit& unit : units) {
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), unit.begin(), unit.end());
        }
        return out;
    };
    // As an MP4 sample holds them, behind 4-byte lengths.
    auto sample = [](const std::vector<Unit>& units) {
        Unit out;
        for (const Unit& unit : units) {
            out.insert(out.end(), {0, 0, 0, static_cast<std::uint8_t>(unit.size())});
            out.insert(out.end(), unit.begin(), unit.end());
        }
        return out;
    };
    const FakePictureSize first{64, 48};
    const FakePictureSize second{32, 16};
    struct Case {
        const char* name;
        std::vector<std::pair<Unit, FakePictureSize>> sps_sizes;
        std::vector<std::pair<int, FakePictureSize>> changes;  // when no SPS makes the change
        std::vector<std::vector<Unit>> packets;
        std::vector<FakePictureSize> pictures;
        Unit sequence_header;  // of the input type set at the change
    };
    const Case cases[] = {
        {"a PPS alone", {}, {{2, second}},
         {{idr_0}, {pps_1, idr_1}, {idr_1}, {idr_1}},
         {first, first, second, second},
         annex_b({sps_a, pps_0, pps_1})},
        {"an SPS and a PPS in packets of their own", {{sps_a, first}, {sps_b, second}}, {},
         {{idr_0}, {sps_b}, {pps_0}, {idr_0}, {idr_0}},
         {first, second, second},
         annex_b({sps_b, pps_0})},
        {"the new size's sets before its first picture", {{sps_a, first}, {sps_b, second}}, {},
         {{idr_0}, {sps_b, pps_0, idr_0}, {idr_0}},
         {first, second, second},
         annex_b({sps_b, pps_0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = hardware_transform(false);
        t.needs_parameter_sets = true;
        t.sps_sizes = c.sps_sizes;
        t.changes = c.changes;
        FakeTransformSystem system({t});
        auto config = hardware_config(system);
        // avcC: version 1, profile 66, level 30, 4-byte lengths, the first SPS and PPS.
        Unit record{1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, static_cast<std::uint8_t>(sps_a.size())};
        record.insert(record.end(), sps_a.begin(), sps_a.end());
        record.insert(record.end(), {1, 0, static_cast<std::uint8_t>(pps_0.size())});
        record.insert(record.end(), pps_0.begin(), pps_0.end());
        config.codec_config = Bytes::adopt(std::move(record));
        auto decoder = open_ok(config);
        ASSERT_TRUE(decoder);
        // Each picture's width and height, polled as it comes out.
        std::vector<std::pair<UINT32, UINT32>> sizes;
        std::vector<std::pair<UINT32, UINT32>> expected;
        for (const FakePictureSize& size : c.pictures) expected.emplace_back(size.width, size.height);
        for (std::size_t i = 0; i < c.packets.size(); ++i) {
            ASSERT_TRUE(decoder->push_packet(packet_of(sample(c.packets[i]), static_cast<std::int64_t>(i))).ok()) << i;
            for (auto polled = decoder->poll_frame(); polled.ok() && polled.value(); polled = decoder->poll_frame()) {
                sizes.emplace_back(polled.value()->width, polled.value()->height);
            }
        }
        EXPECT_EQ(sizes, expected);
        const auto types = system.input_types();
        ASSERT_EQ(types.size(), 2u);
        EXPECT_EQ(types[0].sequence_header, annex_b({sps_a, pps_0}));
        EXPECT_EQ(types[1].sequence_header, c.sequence_header);
    }
}

TEST(MfVideoDecoderHardware, AStreamChangeSetsBothTypesAgainAtTheNewSize) {
    auto t = hardware_transform(false);
    t.changes = {{1, FakePictureSize{32, 16}}};
    FakeTransformSystem system({t});
    auto decoder = open_ok(hardware_config(system));
    ASSERT_TRUE(decoder->push_packet(access_unit(0)).ok());
    ASSERT_TRUE(decoder->push_packet(access_unit(1)).ok());
    const auto inputs = system.input_types();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].frame_size, (UINT64{32} << 32) | 16);
    EXPECT_EQ(decoder->stream_info().width, 32u);
}

}  // namespace
}  // namespace tavrinel::decoder::mf

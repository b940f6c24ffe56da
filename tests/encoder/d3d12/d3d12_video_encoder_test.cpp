// The Direct3D 12 video encoder against the scripted Direct3D 12 engine: the frame path per codec,
// what the driver's capability answers require of the configuration, the caller's headers and the
// bitstream buffer, fences that complete late or never, a device removed mid-frame, metadata with
// chosen sizes and error flags, the input checks and the teardown.

#include "encoder/d3d12/d3d12_video_encoder.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <functional>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/av1/av1_frame_header.hpp"
#include "codec/av1/obu.hpp"
#include "codec/field_writer.hpp"
#include "codec/hevc/hevc_slice_header.hpp"
#include "fakes/fake_com_object.hpp"
#include "fakes/fake_d3d12.hpp"
#include "fakes/fake_gpu.hpp"
#include "support/fixtures.hpp"

namespace tavrinel::encoder::d3d12 {
namespace {

using fakes::EncodedFrameRecord;
using fakes::FenceTiming;
using fakes::ScriptedFrameOutput;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;

const std::vector<std::uint8_t> kHeaders{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE};

// The tools of an AV1 sequence header; by default order hints of 7 bits, screen content tools
// chosen per frame, CDEF and loop restoration on, every other tool off.
struct Av1Tools {
    bool superblock_128 = false, filter_intra = false, intra_edge_filter = false, interintra_compound = false,
         masked_compound = false, warped_motion = false, dual_filter = false;
    unsigned order_hint_bits = 7;  // 0: no order hints
    bool jnt_comp = false, ref_frame_mvs = false;
    unsigned screen_content_tools = 2;  // seq_force_screen_content_tools: 0, 1 or 2 (chosen per frame)
    bool superres = false, cdef = true, restoration = true;
};

// An AV1 sequence header OBU for 64 x 48 (main profile, 8-bit 4:2:0) with the tools, written out
// bit by bit.
std::vector<std::uint8_t> av1_sequence_header(const Av1Tools& t = {}) {
    const auto bit = [](bool on) { return on ? "1" : "0"; };
    std::string bits =
        "000" "0" "0" "0" "0" "00000" "000000000000" "01000" "0"  // profile .. seq_level_idx, seq_tier
        "0101" "0101" "111111" "101111" "0";                     // frame size, no frame ids
    for (const bool on : {t.superblock_128, t.filter_intra, t.intra_edge_filter, t.interintra_compound,
                          t.masked_compound, t.warped_motion, t.dual_filter, t.order_hint_bits > 0}) {
        bits += bit(on);
    }
    if (t.order_hint_bits > 0) bits += std::string(bit(t.jnt_comp)) + bit(t.ref_frame_mvs);
    bits += t.screen_content_tools == 2 ? "1" : std::string("0") + bit(t.screen_content_tools == 1);
    if (t.screen_content_tools > 0) bits += "1";  // seq_choose_integer_mv
    for (int i = 2; t.order_hint_bits > 0 && i >= 0; --i) bits += bit(((t.order_hint_bits - 1) >> i) & 1);
    bits += std::string(bit(t.superres)) + bit(t.cdef) + bit(t.restoration);
    bits += "0" "0" "0" "0" "00" "0" "0" "1";  // color config, no film grain, trailing
    std::vector<std::uint8_t> payload((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i] == '1') payload[i / 8] = static_cast<std::uint8_t>(payload[i / 8] | (0x80u >> (i % 8)));
    }
    std::vector<std::uint8_t> obu{0x0A, static_cast<std::uint8_t>(payload.size())};  // OBU_SEQUENCE_HEADER
    obu.insert(obu.end(), payload.begin(), payload.end());
    return obu;
}

// A GPU whose Direct3D 12 device encodes through the scripted engine; each frame's bitstream
// names the frame (its POC or picture index) and the first luma byte the encoder saw.
struct Rig {
    fakes::FakeGpu gpu{{fakes::adapter_at(LUID{7, 0})}};
    std::shared_ptr<fakes::FakeD3d12Engine> engine = std::make_shared<fakes::FakeD3d12Engine>(gpu.log());
    platform::ComPtr<ID3D12Device> device;

    Rig() {
        engine->set_video(true);
        engine->set_script([](const EncodedFrameRecord& r) {
            ScriptedFrameOutput out;
            const auto tag = static_cast<std::uint8_t>(r.codec == 2 ? r.picture_index : r.poc);
            out.bitstream = {0, 0, 0, 1, 0x41, tag, r.input.empty() ? std::uint8_t{0xEE} : r.input[0]};
            return out;
        });
        device = gpu.create_d3d12_device({}, engine);
    }
    // A driver that answers the capability queries with `caps`.
    explicit Rig(const fakes::VideoEncodeCaps& caps) : Rig() { engine->set_video_caps(caps); }
    std::unique_ptr<D3d12VideoEncoder> open(D3d12EncoderSettings s) {
        auto made = D3d12VideoEncoder::create(*device.get(), s);
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message());
        return made.ok() ? std::move(made).value() : nullptr;
    }
};

// Creation that succeeds exactly when `made` says; a refusal is Unsupported, names its step and
// comes before any video encoder exists.
std::unique_ptr<D3d12VideoEncoder> create_expecting(Rig& rig, const D3d12EncoderSettings& s, bool made) {
    auto created = D3d12VideoEncoder::create(*rig.device.get(), s);
    EXPECT_EQ(created.ok(), made) << (created.ok() ? "" : created.error().message());
    if (created.ok()) return std::move(created).value();
    EXPECT_EQ(created.error(), EncodeError::unsupported());
    EXPECT_FALSE(created.error().step().empty());
    EXPECT_TRUE(rig.engine->encoder_configs().empty());
    return nullptr;
}

D3d12EncoderSettings settings(Codec codec, std::uint32_t idr_period = 30) {
    D3d12EncoderSettings s;
    s.codec = codec;
    s.width = kWidth;
    s.height = kHeight;
    s.idr_period = idr_period;
    s.codec_headers = Bytes::copy_of(codec == Codec::Av1 ? av1_sequence_header() : kHeaders);
    s.stream_id = 3;
    return s;
}

VideoFrame nv12_frame(std::int64_t pts, std::uint8_t luma) {
    VideoFrame frame;
    frame.pts = pts;
    frame.duration = 1;
    frame.width = kWidth;
    frame.height = kHeight;
    std::vector<std::uint8_t> bytes(kWidth * kHeight * 3 / 2, 0x80);
    std::fill_n(bytes.begin(), kWidth * kHeight, luma);
    frame.storage = Bytes::adopt(std::move(bytes));
    return frame;
}

std::vector<MediaPacket> drain(D3d12VideoEncoder& encoder) {
    std::vector<MediaPacket> out;
    while (true) {
        auto packet = encoder.poll_packet();
        if (!packet.ok() || !packet->has_value()) return out;
        out.push_back(std::move(**packet));
    }
}

std::vector<std::uint8_t> bytes_of(const MediaPacket& p) { return {p.payload.span().begin(), p.payload.span().end()}; }

// The header of the one frame OBU behind the codec headers (`prefix` bytes) of an AV1 packet.
std::optional<codec::av1::Av1FrameHeader> av1_frame_header_of(const MediaPacket& packet, std::size_t prefix,
                                                              const codec::av1::Av1SequenceHeader& sequence) {
    const auto bytes = bytes_of(packet);
    const auto obus = codec::av1::parse_obu_header(std::span(bytes).subspan(std::min(prefix, bytes.size())));
    if (!obus.ok() || obus->size() != 1) {
        ADD_FAILURE() << "not one OBU behind the codec headers";
        return std::nullopt;
    }
    const auto read = codec::av1::read_av1_frame_header((*obus)[0].payload, sequence);
    if (!read.ok()) {
        ADD_FAILURE() << read.error().message();
        return std::nullopt;
    }
    return read->header;
}

std::vector<std::uint8_t> with_headers(std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> out = kHeaders;
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(D3d12VideoEncoder, H264FramesFollowTheGopWithParameterSetsOnlyBeforeIdrs) {
    Rig rig;
    auto encoder = rig.open(settings(Codec::H264, 3));
    ASSERT_TRUE(encoder);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i * 10, static_cast<std::uint8_t>(i + 1))).ok());
    const auto packets = drain(*encoder);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(bytes_of(packets[0]), with_headers({0, 0, 0, 1, 0x41, 0, 1}));
    EXPECT_EQ(bytes_of(packets[1]), (std::vector<std::uint8_t>{0, 0, 0, 1, 0x41, 2, 2}));
    EXPECT_EQ(bytes_of(packets[2]), (std::vector<std::uint8_t>{0, 0, 0, 1, 0x41, 4, 3}));
    EXPECT_EQ(bytes_of(packets[3]), with_headers({0, 0, 0, 1, 0x41, 0, 4}));
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].pts, static_cast<std::int64_t>(i) * 10);
        EXPECT_EQ(packets[i].dts, packets[i].pts);
        EXPECT_EQ(packets[i].duration, 1);
        EXPECT_EQ(packets[i].stream_id, 3u);
        EXPECT_EQ(packets[i].keyframe, i % 3 == 0);
        EXPECT_FALSE(packets[i].discard);
    }
    const auto frames = rig.engine->frames();
    ASSERT_EQ(frames.size(), 4u);
    const std::uint32_t types[] = {3, 1, 1, 3};
    for (std::uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].frame_type, types[i]);
        EXPECT_EQ(frames[i].idr_pic_id, i == 3 ? 1u : 0u);  // per IDR; nothing else carries one
        EXPECT_EQ(frames[i].decoding_order, i % 3);         // frame_num restarts at the IDR
        EXPECT_EQ(frames[i].codec_data_size, 136u);
        EXPECT_EQ(frames[i].gop_size, 12u);
        EXPECT_EQ(frames[i].rate_control_mode, 1u);
        EXPECT_EQ(frames[i].rate_control_size, 12u);
        EXPECT_EQ(frames[i].picture_flags, 1u);  // the reconstructed picture is kept
        EXPECT_EQ(frames[i].reference_descriptors, types[i] == 1 ? 1u : 0u);
        EXPECT_EQ(frames[i].input.size(), kWidth * kHeight * 3 / 2);
    }
    EXPECT_EQ(frames[1].reference_poc, 0u);
    EXPECT_EQ(frames[2].reference_poc, 2u);
    EXPECT_EQ(rig.engine->barrier_mismatches(), 0);
    EXPECT_EQ(rig.engine->resources_in_use(), 0);
    EXPECT_TRUE(rig.engine->violations().empty());
}

// H.264 numbers pictures as its slice headers do: frame_num restarts at each IDR and wraps at
// MaxFrameNum (16 here), references carry the frame_num they were encoded with, and consecutive
// IDRs carry different idr_pic_ids (their wrap past 65535 is the numbering's own test).
TEST(D3d12VideoEncoder, H264FrameNumWrapsAndIdrPicIdStaysInRange) {
    struct Case {
        const char* name;
        std::uint32_t idr_period;
        std::uint32_t frames;
    };
    const Case cases[] = {{"one long GOP", 40, 40}, {"short GOPs", 3, 9}, {"an IDR every frame", 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto encoder = rig.open(settings(Codec::H264, c.idr_period));
        ASSERT_TRUE(encoder);
        const VideoFrame frame = nv12_frame(0, 1);
        for (std::uint32_t i = 0; i < c.frames; ++i) {
            ASSERT_TRUE(encoder->encode(frame).ok()) << i;
            ASSERT_TRUE(encoder->poll_packet().ok());
        }
        EXPECT_EQ(rig.engine->violations(), std::vector<std::string>{});
        const auto frames = rig.engine->frames();
        ASSERT_EQ(frames.size(), c.frames);
        std::uint32_t idr_pic_id = 0;
        for (std::uint32_t i = 0; i < c.frames; ++i) {
            const std::uint32_t since_idr = i % c.idr_period;
            EXPECT_EQ(frames[i].decoding_order, since_idr % 16) << i;
            if (since_idr == 0) {
                EXPECT_EQ(frames[i].idr_pic_id, idr_pic_id++) << i;
            } else {
                EXPECT_EQ(frames[i].reference_frame_num, (since_idr - 1) % 16) << i;
            }
        }
    }
}

// Reference pictures stay inside the video encoder (reference-only, not readable by shaders)
// unless the driver reports readable reconstructed pictures.
TEST(D3d12VideoEncoder, ReconstructedPicturesAreReferenceOnlyUnlessTheDriverReadsThem) {
    for (const bool readable : {false, true}) {
        for (const Codec codec : {Codec::H264, Codec::Hevc}) {
            SCOPED_TRACE(::testing::Message() << "readable " << readable << ", codec " << static_cast<int>(codec));
            Rig rig;
            fakes::VideoEncodeCaps caps;
            caps.readable_reconstructed_pictures = readable;
            rig.engine->set_video_caps(caps);
            auto encoder = rig.open(settings(codec));
            ASSERT_TRUE(encoder);
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i, 1)).ok());
            EXPECT_EQ(drain(*encoder).size(), 3u);
            EXPECT_EQ(rig.engine->violations(), std::vector<std::string>{});
            EXPECT_EQ(rig.engine->frames().at(2).reference_frames, 1u);
            int references = 0;
            for (const auto& r : rig.gpu.resource_requests()) {
                if (r.desc.Format != DXGI_FORMAT_NV12 || r.desc.DepthOrArraySize != 2) continue;
                ++references;
                EXPECT_EQ(static_cast<std::uint32_t>(r.desc.Flags),
                          readable ? 0u : static_cast<std::uint32_t>(D3D12_RESOURCE_FLAG_VIDEO_ENCODE_REFERENCE_ONLY |
                                                                     D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE));
            }
            EXPECT_EQ(references, 1);
        }
    }
}

// The encoder is made with what the driver answers: the metadata buffer as large as it asks, the
// first HEVC block sizes it takes, and the AV1 features it requires (beside those the sequence
// header turns on; one it only supports stays off).
TEST(D3d12VideoEncoder, CreationTakesMetadataSizeBlockSizesAndAv1FeaturesFromTheDriver) {
    constexpr std::uint32_t kCdef = 0x1000, kOrderHint = 0x8000, kPalette = 0x800, kRestoration = 0x400;
    fakes::VideoEncodeCaps caps;
    caps.metadata_buffer_size = 12000;
    caps.metadata_alignment = 256;
    caps.min_ctb_log2 = 6;  // 64x64 coding tree blocks only
    caps.max_depth = 2;
    caps.av1_required_features = kCdef | kOrderHint;
    caps.av1_supported_features = kPalette | kRestoration;
    for (const Codec codec : {Codec::H264, Codec::Hevc, Codec::Av1}) {
        SCOPED_TRACE(static_cast<int>(codec));
        Rig rig;
        rig.engine->set_video_caps(caps);
        auto encoder = rig.open(settings(codec));
        ASSERT_TRUE(encoder);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i, 1)).ok());
        EXPECT_EQ(drain(*encoder).size(), 2u);
        EXPECT_EQ(rig.engine->violations(), std::vector<std::string>{});
        const auto configs = rig.engine->encoder_configs();
        ASSERT_EQ(configs.size(), 1u);
        if (codec == Codec::Hevc) {
            const auto& h = configs[0].hevc;
            EXPECT_EQ(h.MinLumaCodingUnitSize, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_8x8);
            EXPECT_EQ(h.MaxLumaCodingUnitSize, D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_CUSIZE_64x64);
            EXPECT_EQ(h.max_transform_hierarchy_depth_inter, 2);
            EXPECT_EQ(h.max_transform_hierarchy_depth_intra, 2);
        }
        if (codec == Codec::Av1) {
            EXPECT_EQ(configs[0].av1_features, kCdef | kOrderHint | kRestoration);
        }
    }
}

// HEVC: the block sizes are those of the sequence parameter set the packets carry; a driver that
// cannot take them gives no encoder.
TEST(D3d12VideoEncoder, HevcBlockSizesAreThoseOfTheSequenceParameterSet) {
    std::ifstream in(tavrinel::testing::fixture_path("hevc/intra_64x64.hevc"), std::ios::binary);
    const std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto sps = codec::hevc::hevc_parameter_sets_from_config(stream).first;
    ASSERT_TRUE(sps);
    const std::uint32_t ctb = sps->log2_min_luma_coding_block_size + sps->log2_diff_max_min_luma_coding_block_size;
    D3d12EncoderSettings s = settings(Codec::Hevc);
    s.codec_headers = Bytes::copy_of(stream);
    {
        Rig rig;
        auto encoder = rig.open(s);
        ASSERT_TRUE(encoder);
        const auto configs = rig.engine->encoder_configs();
        ASSERT_EQ(configs.size(), 1u);
        const auto& h = configs[0].hevc;
        EXPECT_EQ(static_cast<std::uint32_t>(h.MinLumaCodingUnitSize) + 3, sps->log2_min_luma_coding_block_size);
        EXPECT_EQ(static_cast<std::uint32_t>(h.MaxLumaCodingUnitSize) + 3, ctb);
        EXPECT_EQ(static_cast<std::uint32_t>(h.MinLumaTransformUnitSize) + 2, sps->log2_min_luma_transform_block_size);
        EXPECT_EQ(static_cast<std::uint32_t>(h.MaxLumaTransformUnitSize) + 2,
                  sps->log2_min_luma_transform_block_size + sps->log2_diff_max_min_luma_transform_block_size);
        EXPECT_EQ(h.max_transform_hierarchy_depth_inter, sps->max_transform_hierarchy_depth_inter);
        EXPECT_EQ(h.max_transform_hierarchy_depth_intra, sps->max_transform_hierarchy_depth_intra);
    }
    Rig rig;
    fakes::VideoEncodeCaps caps;
    caps.max_cu_log2 = ctb - 1;  // smaller coding tree blocks only
    rig.engine->set_video_caps(caps);
    auto made = D3d12VideoEncoder::create(*rig.device.get(), s);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error(), EncodeError::unsupported());
    EXPECT_TRUE(rig.engine->encoder_configs().empty());
}

// The coding tools of an HEVC SPS and PPS.
struct HevcTools {
    bool amp = false, sao = false, transform_skip = false, constrained_intra = false;
    bool loop_filter_across_slices = true;
    bool deblocking_control = false;  // a PPS field the Vulkan decoder's reader refuses
    bool scaling_list = false;        // an SPS field no reader here takes
    std::uint32_t log2_diff_max_min_cb = 3;  // 8x8 to 64x64 coding blocks
};

// An SPS and a PPS in Annex B with the tools, the other fields as the Direct3D 12 encoder writes
// its slices against them, written field by field.
std::vector<std::uint8_t> hevc_parameter_sets(const HevcTools& t) {
    codec::testing::FieldWriter sps = codec::testing::hevc_sps_format(codec::testing::hevc_sps_head(0), 1, 0, 0);
    sps.ue(4).u(1, 1).ue(2).ue(0).ue(0);               // POC LSB bits, sub-layer ordering
    sps.ue(0).ue(t.log2_diff_max_min_cb).ue(0).ue(3);  // block sizes: 8x8 up, transforms 4x4 to 32x32
    sps.ue(2).ue(2).u(t.scaling_list, 1);
    if (t.scaling_list) sps.u(0, 1);  // sps_scaling_list_data_present_flag
    sps.u(t.amp, 1).u(t.sao, 1).u(0, 1).ue(0).u(0, 1).u(0, 1).u(0, 1).u(0, 1).u(0, 1);
    codec::testing::FieldWriter pps;
    pps.bytes("44 01").ue(0).ue(0).u(0, 1).u(0, 1).u(0, 3).u(0, 1).u(1, 1).ue(0).ue(0).ue(0);
    pps.u(t.constrained_intra, 1).u(t.transform_skip, 1).u(1, 1).ue(0).ue(0).ue(0).u(1, 1).u(0, 5);
    pps.u(t.loop_filter_across_slices, 1).u(t.deblocking_control, 1);
    if (t.deblocking_control) pps.u(0, 1).u(0, 1).ue(0).ue(0);
    pps.u(0, 1).u(0, 1).ue(0).u(0, 1).u(0, 1);
    std::vector<std::uint8_t> out;
    for (const auto& unit : {sps.unit(), pps.unit()}) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// The HEVC configuration turns on the coding tools of the SPS and PPS the packets carry and no
// others, so that the slices the driver writes parse against them; a tool the driver cannot do, or
// cannot leave off, gives no encoder. Without an SPS, asymmetric motion partitions are on exactly
// when the driver requires them.
TEST(D3d12VideoEncoder, HevcConfigurationFlagsAgreeWithTheParameterSets) {
    constexpr std::uint32_t kCip = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_CONSTRAINED_INTRAPREDICTION_SUPPORT;
    constexpr std::uint32_t kSao = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_SAO_FILTER_SUPPORT;
    constexpr std::uint32_t kAmpSupported = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_ASYMETRIC_MOTION_PARTITION_SUPPORT;
    constexpr std::uint32_t kAmpRequired = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_ASYMETRIC_MOTION_PARTITION_REQUIRED;
    constexpr std::uint32_t kTskip = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_TRANSFORM_SKIP_SUPPORT;
    constexpr std::uint32_t kNoLfAcross = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_SUPPORT_HEVC_FLAG_DISABLING_LOOP_FILTER_ACROSS_SLICES_SUPPORT;
    constexpr std::uint32_t kAll = kCip | kSao | kAmpSupported | kTskip | kNoLfAcross;
    constexpr std::uint32_t kUseAmp = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_ASYMETRIC_MOTION_PARTITION;
    constexpr std::uint32_t kUseSao = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_ENABLE_SAO_FILTER;
    constexpr std::uint32_t kUseTskip = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_ENABLE_TRANSFORM_SKIPPING;
    constexpr std::uint32_t kUseCip = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_USE_CONSTRAINED_INTRAPREDICTION;
    constexpr std::uint32_t kUseNoLfAcross = D3D12_VIDEO_ENCODER_CODEC_CONFIGURATION_HEVC_FLAG_DISABLE_LOOP_FILTER_ACROSS_SLICES;
    const auto stream_of = [](const char* fixture) {
        std::ifstream in(tavrinel::testing::fixture_path(fixture), std::ios::binary);
        return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    struct Case {
        const char* name;
        std::uint32_t support_flags;
        std::vector<std::uint8_t> headers;
        std::optional<std::uint32_t> flags;  // none: no encoder
    };
    const Case cases[] = {
        {"no SPS, AMP required", kAmpSupported | kAmpRequired, kHeaders, kUseAmp},
        {"no SPS, AMP supported only", kAmpSupported, kHeaders, 0},
        // tools_64x64: amp_enabled_flag, SAO, transform skip and constrained intra prediction on.
        {"the fixture's tools, AMP required", kAll | kAmpRequired, stream_of("hevc/tools_64x64.hevc"),
         kUseAmp | kUseSao | kUseTskip | kUseCip},
        {"the fixture's tools, nothing required", kAll, stream_of("hevc/tools_64x64.hevc"),
         kUseAmp | kUseSao | kUseTskip | kUseCip},
        {"the fixture's tools without SAO support", kAll & ~kSao, stream_of("hevc/tools_64x64.hevc"), std::nullopt},
        {"AMP off in the SPS, AMP required", kAmpSupported | kAmpRequired, stream_of("hevc/intra_64x64.hevc"),
         std::nullopt},
        {"no tools", kAll, stream_of("hevc/intra_64x64.hevc"), 0},
        {"no loop filtering across slices", kAll, hevc_parameter_sets({.loop_filter_across_slices = false}),
         kUseNoLfAcross},
        {"no loop filtering across slices, not supported", kAll & ~kNoLfAcross,
         hevc_parameter_sets({.loop_filter_across_slices = false}), std::nullopt},
        {"transform skip without support", kAll & ~kTskip, hevc_parameter_sets({.transform_skip = true}), std::nullopt},
        {"constrained intra prediction without support", kAll & ~kCip, hevc_parameter_sets({.constrained_intra = true}),
         std::nullopt},
        {"AMP without support", kAll & ~kAmpSupported, hevc_parameter_sets({.amp = true}), std::nullopt},
        {"a PPS with deblocking control", kAll, hevc_parameter_sets({.transform_skip = true, .deblocking_control = true}),
         kUseTskip},
        {"an SPS no reader takes", kAll, hevc_parameter_sets({.scaling_list = true}), std::nullopt},
        {"128x128 coding blocks, AMP off, AMP required", kAll | kAmpRequired,
         hevc_parameter_sets({.log2_diff_max_min_cb = 4}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::VideoEncodeCaps caps;
        caps.hevc_support_flags = c.support_flags;
        Rig rig(caps);
        D3d12EncoderSettings s = settings(Codec::Hevc);
        s.codec_headers = Bytes::copy_of(c.headers);
        auto encoder = create_expecting(rig, s, c.flags.has_value());
        if (!encoder || !c.flags) continue;
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i, 1)).ok());
        EXPECT_EQ(drain(*encoder).size(), 2u);
        EXPECT_EQ(rig.engine->violations(), std::vector<std::string>{});
        const auto configs = rig.engine->encoder_configs();
        ASSERT_EQ(configs.size(), 1u);
        EXPECT_EQ(static_cast<std::uint32_t>(configs[0].hevc.ConfigurationFlags), *c.flags);
    }
}

TEST(D3d12VideoEncoder, HevcNumbersPicturesByFrameAndReferencesThePreviousOne) {
    Rig rig;
    D3d12EncoderSettings s = settings(Codec::Hevc, 30);
    s.rate_control = ConstantBitrate{};
    auto encoder = rig.open(s);
    ASSERT_TRUE(encoder);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i, 9)).ok());
    const auto frames = rig.engine->frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].frame_type, 3u);
    EXPECT_EQ(frames[1].poc, 1u);
    EXPECT_EQ(frames[2].poc, 2u);
    EXPECT_EQ(frames[2].reference_poc, 1u);
    EXPECT_EQ(frames[1].codec_data_size, 112u);
    EXPECT_EQ(frames[1].rate_control_mode, 2u);
    EXPECT_EQ(frames[1].rate_control_size, 48u);
    const auto packets = drain(*encoder);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(bytes_of(packets[0]), with_headers({0, 0, 0, 1, 0x41, 0, 9}));
    EXPECT_EQ(bytes_of(packets[2]), (std::vector<std::uint8_t>{0, 0, 0, 1, 0x41, 2, 9}));
}

TEST(D3d12VideoEncoder, IntraRefreshAsksForRowsAfterTheOneIdr) {
    Rig rig;
    D3d12EncoderSettings s = settings(Codec::H264, 30);
    s.intra_refresh_period = 4;
    auto encoder = rig.open(s);
    ASSERT_TRUE(encoder);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i, 1)).ok());
    const auto frames = rig.engine->frames();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0].sequence_flags, 0u);
    EXPECT_EQ(frames[0].frame_type, 3u);
    const std::uint32_t indices[] = {0, 1, 2, 3, 0};
    for (std::size_t i = 1; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].frame_type, 1u);
        EXPECT_EQ(frames[i].sequence_flags, 8u);
        EXPECT_EQ(frames[i].intra_refresh_mode, 1u);
        EXPECT_EQ(frames[i].intra_refresh_index, indices[i - 1]);
    }
}

// Each AV1 frame header is written from the values the driver reports after the encode: under
// rate control it settles the quantiser, loop filter and CDEF itself.
TEST(D3d12VideoEncoder, Av1FrameHeadersCarryTheValuesTheDriverSettledOn) {
    Rig rig;
    rig.engine->set_script([](const EncodedFrameRecord& r) {
        ScriptedFrameOutput out;
        out.bitstream.assign(310, static_cast<std::uint8_t>(0xA0 + r.picture_index));
        out.subregion = std::make_pair<std::uint64_t, std::uint64_t>(310, 10);  // 300 tile bytes after 10
        out.av1_settle = [i = r.picture_index](platform::d3d12_av1::PostEncodeValues& post) {
            post.Quantization.BaseQIndex = 90 + 40 * i;
            post.Quantization.UDCDeltaQ = -3;
            post.LoopFilter.LoopFilterLevel[0] = 12 + i;
            post.LoopFilter.LoopFilterLevel[1] = 10;
            post.LoopFilter.LoopFilterLevelU = 4;
            post.LoopFilter.LoopFilterSharpnessLevel = 2;
            post.CDEF.CdefBits = 1;
            post.CDEF.CdefDampingMinus3 = 2;
            post.CDEF.CdefYPriStrength[1] = 9;
            post.CDEF.CdefYSecStrength[1] = 3;  // as coded: a strength of 4
            post.CDEF.CdefUVPriStrength[0] = 3;
        };
        return out;
    });
    D3d12EncoderSettings s = settings(Codec::Av1);
    s.rate_control = ConstantBitrate{};
    auto encoder = rig.open(s);
    ASSERT_TRUE(encoder);
    ASSERT_TRUE(encoder->encode(nv12_frame(0, 1)).ok());
    ASSERT_TRUE(encoder->encode(nv12_frame(1, 1)).ok());
    const auto packets = drain(*encoder);
    ASSERT_EQ(packets.size(), 2u);
    const auto sequence = codec::av1::av1_sequence_header_from_config(av1_sequence_header());
    ASSERT_TRUE(sequence);
    const std::vector<std::uint8_t> headers = av1_sequence_header();
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto bytes = bytes_of(packets[i]);
        ASSERT_GT(bytes.size(), headers.size());
        EXPECT_TRUE(std::equal(headers.begin(), headers.end(), bytes.begin()));
        const auto obus = codec::av1::parse_obu_header(std::span(bytes).subspan(headers.size()));
        ASSERT_TRUE(obus.ok());
        ASSERT_EQ(obus->size(), 1u);
        ASSERT_EQ((*obus)[0].kind, codec::av1::ObuKind::Frame);
        const auto payload = (*obus)[0].payload;
        const auto read = codec::av1::read_av1_frame_header(payload, *sequence);
        ASSERT_TRUE(read.ok()) << read.error().message();
        const auto& h = read->header;
        EXPECT_EQ(h.quantization.base_q_idx, 90 + 40 * i);
        EXPECT_EQ(h.quantization.DeltaQUDc, -3);
        EXPECT_EQ(h.quantization.DeltaQVDc, -3);
        EXPECT_EQ(h.loop_filter.loop_filter_level, (std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(12 + i), 10, 4, 0}));
        EXPECT_EQ(h.loop_filter.loop_filter_sharpness, 2);
        EXPECT_EQ(h.cdef.cdef_bits, 1);
        EXPECT_EQ(h.cdef.cdef_damping_minus_3, 2);
        EXPECT_EQ(h.cdef.cdef_y_pri_strength[1], 9);
        EXPECT_EQ(h.cdef.cdef_y_sec_strength[1], 4);
        EXPECT_EQ(h.cdef.cdef_uv_pri_strength[0], 3);
        EXPECT_EQ(h.TxMode, codec::av1::Av1TxMode::Select);
        EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + read->header_bytes, payload.end()),
                  std::vector<std::uint8_t>(300, static_cast<std::uint8_t>(0xA0 + i)));
        EXPECT_TRUE(packets[i].keyframe);
    }
    const auto frames = rig.engine->frames();
    EXPECT_EQ(frames[1].picture_index, 1u);
    EXPECT_EQ(frames[1].primary_ref_frame, 7u);
    EXPECT_EQ(frames[1].codec_data_size, 1792u);
    EXPECT_EQ(frames[1].gop_size, 8u);
    EXPECT_EQ(frames[1].av1_post_encode.Quantization.BaseQIndex, 26u);  // the CBR's initial quantiser, asked
    EXPECT_EQ(rig.engine->barrier_mismatches(), 0);
}

// Post-encode values outside their syntax elements, or a frame in several tiles, give no packet.
TEST(D3d12VideoEncoder, Av1PostEncodeValuesThatNoHeaderCanCarryGiveNoPacket) {
    const std::function<void(ScriptedFrameOutput&)> cases[] = {
        [](ScriptedFrameOutput& o) { o.av1_settle = [](auto& p) { p.Quantization.BaseQIndex = 256; }; },
        [](ScriptedFrameOutput& o) { o.av1_settle = [](auto& p) { p.LoopFilter.LoopFilterLevel[0] = 64; }; },
        [](ScriptedFrameOutput& o) { o.av1_settle = [](auto& p) { p.CDEF.CdefYSecStrength[0] = 4; }; },
        [](ScriptedFrameOutput& o) { o.av1_settle = [](auto& p) { p.Quantization.YDCDeltaQ = -64; }; },
        [](ScriptedFrameOutput& o) { o.av1_settle = [](auto& p) { p.SegmentationConfig.NumSegments = 2; }; },
        [](ScriptedFrameOutput& o) { o.av1_tile_cols = 2; },
        // Lossless: its header implies 4x4 transforms, where the frame asked for SELECT.
        [](ScriptedFrameOutput& o) { o.av1_settle = [](auto& p) { p.Quantization.BaseQIndex = 0; }; },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Rig rig;
        rig.engine->set_script([&](const EncodedFrameRecord&) {
            ScriptedFrameOutput out;
            out.bitstream.assign(40, 0x11);
            cases[i](out);
            return out;
        });
        auto encoder = rig.open(settings(Codec::Av1));
        ASSERT_TRUE(encoder);
        const auto status = encoder->encode(nv12_frame(0, 1));
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), EncodeError::backend_failure());
        EXPECT_TRUE(drain(*encoder).empty());
    }
}

// AV1 frame headers are written against the sequence header among the codec headers.
TEST(D3d12VideoEncoder, Av1NeedsASequenceHeaderOfTheEncodeSize) {
    Rig rig;
    D3d12EncoderSettings none = settings(Codec::Av1);
    none.codec_headers = Bytes::copy_of(kHeaders);
    D3d12EncoderSettings other_size = settings(Codec::Av1);
    other_size.height = 64;
    for (const auto* s : {&none, &other_size}) {
        auto made = D3d12VideoEncoder::create(*rig.device.get(), *s);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error(), EncodeError::invalid_input());
    }
}

// Key frames use a transform mode the driver lists for them, as a lossy frame header can say it:
// SELECT, else LARGEST; a driver that lists only 4x4 transforms for key frames gives no encoder.
TEST(D3d12VideoEncoder, Av1KeyFramesUseATransformModeTheDriverLists) {
    constexpr std::uint32_t k4x4 = 1, kLargest = 2, kSelect = 4;
    struct Case {
        const char* name;
        std::uint32_t key_modes;
        std::optional<codec::av1::Av1TxMode> used;  // none: no encoder
    };
    const Case cases[] = {
        {"all", k4x4 | kLargest | kSelect, codec::av1::Av1TxMode::Select},
        {"largest only", kLargest, codec::av1::Av1TxMode::Largest},
        {"4x4 and select", k4x4 | kSelect, codec::av1::Av1TxMode::Select},
        {"4x4 only", k4x4, std::nullopt},
    };
    const auto sequence = codec::av1::av1_sequence_header_from_config(av1_sequence_header());
    ASSERT_TRUE(sequence);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::VideoEncodeCaps caps;
        caps.av1_tx_modes[0] = c.key_modes;  // inter frames (never asked for) keep every mode
        Rig rig(caps);
        auto made = D3d12VideoEncoder::create(*rig.device.get(), settings(Codec::Av1));
        ASSERT_EQ(made.ok(), c.used.has_value());
        if (!made.ok()) {
            EXPECT_EQ(made.error(), EncodeError::unsupported());
            continue;
        }
        auto encoder = std::move(made).value();
        ASSERT_TRUE(encoder->encode(nv12_frame(0, 1)).ok());
        EXPECT_EQ(rig.engine->violations(), std::vector<std::string>{});
        ASSERT_EQ(rig.engine->frames().size(), 1u);
        EXPECT_EQ(rig.engine->frames()[0].av1_tx_mode, c.used == codec::av1::Av1TxMode::Select ? 2u : 1u);
        const auto packets = drain(*encoder);
        ASSERT_EQ(packets.size(), 1u);
        const auto header = av1_frame_header_of(packets[0], av1_sequence_header().size(), *sequence);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->TxMode, *c.used);
    }
}

// The AV1 configuration turns on every tool the caller's sequence header turns on (a header that
// forces screen content tools gives every frame palettes) and takes its order hint bits, so the
// frames the driver codes agree with the header; a tool the driver does not support gives no encoder.
TEST(D3d12VideoEncoder, Av1FeaturesAndOrderHintBitsAreThoseOfTheSequenceHeader) {
    constexpr std::uint32_t kSuperblock128 = 0x1, kFilterIntra = 0x2, kIntraEdgeFilter = 0x4, kInterintra = 0x8,
                            kMasked = 0x10, kWarped = 0x20, kDualFilter = 0x40, kJntComp = 0x80, kSuperres = 0x200,
                            kRestoration = 0x400, kPalette = 0x800, kCdef = 0x1000, kRefFrameMvs = 0x4000,
                            kOrderHint = 0x8000;
    constexpr std::uint32_t kPicturePalette = 0x4;
    struct Case {
        const char* name;
        Av1Tools tools;
        std::uint32_t unsupported = 0;            // features the driver does not support
        std::optional<std::uint32_t> features{};  // none: no encoder
        std::uint32_t order_hint_bits_minus1 = 0;
    };
    const Case cases[] = {
        {"order hints of 7 bits, CDEF, loop restoration", {}, 0, kOrderHint | kCdef | kRestoration, 6},
        {"intra tools, forced screen content, order hints of 3 bits",
         {.superblock_128 = true, .filter_intra = true, .intra_edge_filter = true, .order_hint_bits = 3,
          .screen_content_tools = 1, .cdef = false, .restoration = false},
         0, kSuperblock128 | kFilterIntra | kIntraEdgeFilter | kOrderHint | kPalette, 2},
        {"inter tools, order hints of 8 bits",
         {.interintra_compound = true, .masked_compound = true, .warped_motion = true, .dual_filter = true,
          .order_hint_bits = 8, .jnt_comp = true, .ref_frame_mvs = true, .superres = true},
         0,
         kInterintra | kMasked | kWarped | kDualFilter | kOrderHint | kJntComp | kRefFrameMvs | kSuperres | kCdef |
             kRestoration,
         7},
        {"no order hints, no screen content tools", {.order_hint_bits = 0, .screen_content_tools = 0}, 0,
         kCdef | kRestoration, 0},
        {"CDEF not supported", {}, kCdef, std::nullopt},
        {"forced screen content, palettes not supported", {.screen_content_tools = 1}, kPalette, std::nullopt},
        {"screen content chosen per frame, palettes not supported", {}, kPalette, kOrderHint | kCdef | kRestoration, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::VideoEncodeCaps caps;
        caps.av1_supported_features &= ~c.unsupported;
        Rig rig(caps);
        D3d12EncoderSettings s = settings(Codec::Av1);
        const auto header = av1_sequence_header(c.tools);
        s.codec_headers = Bytes::copy_of(header);
        auto encoder = create_expecting(rig, s, c.features.has_value());
        if (!encoder || !c.features) continue;
        ASSERT_TRUE(encoder->encode(nv12_frame(0, 1)).ok());
        EXPECT_EQ(rig.engine->violations(), std::vector<std::string>{});
        const auto configs = rig.engine->encoder_configs();
        ASSERT_EQ(configs.size(), 1u);
        EXPECT_EQ(configs[0].av1_features, *c.features);
        EXPECT_EQ(configs[0].av1_order_hint_bits_minus1, c.order_hint_bits_minus1);
        const bool palettes = (*c.features & kPalette) != 0;
        EXPECT_EQ((rig.engine->frames().at(0).av1_flags & kPicturePalette) != 0, palettes);
        // The frame header is written against the same sequence header and says the same.
        const auto sequence = codec::av1::av1_sequence_header_from_config(header);
        ASSERT_TRUE(sequence);
        const auto packets = drain(*encoder);
        ASSERT_EQ(packets.size(), 1u);
        const auto frame_header = av1_frame_header_of(packets[0], header.size(), *sequence);
        ASSERT_TRUE(frame_header);
        EXPECT_EQ(frame_header->allow_screen_content_tools, palettes);
    }
}

// A constant QP of 0 makes every key frame coded lossless, whose transform mode is ONLY_4X4: the
// driver is asked for it, and one that does not list it for key frames gives no encoder. A driver
// that settles another quantiser for such a frame, which no header could then describe, gives no
// packet.
TEST(D3d12VideoEncoder, Av1ConstantQpZeroCodesLosslessKeyFramesWithOnly4x4Transforms) {
    constexpr std::uint32_t k4x4 = 1, kLargest = 2, kSelect = 4;
    struct Case {
        const char* name;
        std::uint32_t key_modes;
        bool made;
        std::uint64_t settled_q_index = 0;
        bool packet = true;
    };
    const Case cases[] = {
        {"all modes listed", k4x4 | kLargest | kSelect, true},
        {"4x4 only", k4x4, true},
        {"4x4 not listed", kLargest | kSelect, false},
        {"the driver settles a lossy quantiser", k4x4 | kSelect, true, 40, false},
    };
    const auto sequence = codec::av1::av1_sequence_header_from_config(av1_sequence_header());
    ASSERT_TRUE(sequence);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::VideoEncodeCaps caps;
        caps.av1_tx_modes[0] = c.key_modes;
        Rig rig(caps);
        rig.engine->set_script([&](const EncodedFrameRecord&) {
            ScriptedFrameOutput out;
            out.bitstream.assign(40, 0x11);
            const std::uint64_t q = c.settled_q_index;
            out.av1_settle = [q](platform::d3d12_av1::PostEncodeValues& post) { post.Quantization.BaseQIndex = q; };
            return out;
        });
        D3d12EncoderSettings s = settings(Codec::Av1);
        s.rate_control = ConstantQp{0, 0, 0};
        auto encoder = create_expecting(rig, s, c.made);
        if (!encoder || !c.made) continue;
        const auto status = encoder->encode(nv12_frame(0, 1));
        EXPECT_EQ(rig.engine->violations(), std::vector<std::string>{});
        ASSERT_EQ(rig.engine->frames().size(), 1u);
        EXPECT_EQ(rig.engine->frames()[0].av1_tx_mode, 0u);
        const auto packets = drain(*encoder);
        if (!c.packet) {
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error(), EncodeError::backend_failure());
            EXPECT_TRUE(packets.empty());
            continue;
        }
        ASSERT_TRUE(status.ok());
        ASSERT_EQ(packets.size(), 1u);
        const auto header = av1_frame_header_of(packets[0], av1_sequence_header().size(), *sequence);
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->CodedLossless);
        EXPECT_EQ(header->TxMode, codec::av1::Av1TxMode::Only4x4);
    }
}

// The caller's sequence header must leave on every tool the driver requires: frames coded with a
// tool the header turned off would not decode. Such a header gives no encoder.
TEST(D3d12VideoEncoder, Av1SequenceHeaderMustAllowEveryFeatureTheDriverRequires) {
    constexpr std::uint32_t kFilterIntra = 0x2, kSuperres = 0x200, kRestoration = 0x400, kPalette = 0x800,
                            kCdef = 0x1000, kIntraBlockCopy = 0x2000, kRefFrameMvs = 0x4000, kOrderHint = 0x8000,
                            kSuperblock128 = 0x1, kReducedTxSet = 0x200000;
    struct Case {
        const char* name;
        std::uint32_t required;
        bool made;
    };
    // The header enables order hints, CDEF and loop restoration and lets frames choose screen
    // content tools; every other sequence-level tool is off.
    const Case cases[] = {
        {"tools the header enables", kCdef | kOrderHint | kRestoration, true},
        {"screen content tools chosen per frame", kPalette | kIntraBlockCopy, true},
        {"a frame-level tool", kReducedTxSet, true},
        {"filter intra", kFilterIntra, false},
        {"super-resolution", kSuperres, false},
        {"128x128 superblocks", kSuperblock128, false},
        {"reference frame motion vectors", kCdef | kRefFrameMvs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::VideoEncodeCaps caps;
        caps.av1_required_features = c.required;
        Rig rig(caps);
        auto made = D3d12VideoEncoder::create(*rig.device.get(), settings(Codec::Av1));
        ASSERT_EQ(made.ok(), c.made) << (made.ok() ? "" : made.error().message());
        if (made.ok()) {
            EXPECT_TRUE(made.value()->encode(nv12_frame(0, 1)).ok());
            EXPECT_EQ(rig.engine->violations(), std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(made.error(), EncodeError::unsupported());
        EXPECT_FALSE(made.error().step().empty());
        EXPECT_TRUE(rig.engine->encoder_configs().empty());
        EXPECT_TRUE(rig.engine->frames().empty());
    }
}

// A driver that addresses the bitstream buffer in aligned units: the buffer's size and the frame's
// start are rounded up to its alignment, and the bytes are read back from where the frame began.
TEST(D3d12VideoEncoder, BitstreamBufferAndFrameStartHonourTheDriversAlignment) {
    for (const Codec codec : {Codec::H264, Codec::Hevc, Codec::Av1}) {
        SCOPED_TRACE(static_cast<int>(codec));
        fakes::VideoEncodeCaps caps;
        caps.bitstream_alignment = 256;
        Rig rig(caps);
        D3d12EncoderSettings s = settings(codec);
        s.bitstream_start_offset = 10;
        auto encoder = rig.open(s);
        ASSERT_TRUE(encoder);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i, static_cast<std::uint8_t>(5 + i))).ok());
        EXPECT_EQ(rig.engine->violations(), std::vector<std::string>{});
        const auto frames = rig.engine->frames();
        ASSERT_EQ(frames.size(), 2u);
        for (const auto& f : frames) {
            EXPECT_EQ(f.bitstream_offset, 256u);
            EXPECT_EQ(f.metadata_size_field, 256u);
        }
        const auto packets = drain(*encoder);
        ASSERT_EQ(packets.size(), 2u);
        const auto last = bytes_of(packets[1]);
        // The second frame's tag: its POC (2 for H.264) or picture index, and its first luma byte.
        const std::vector<std::uint8_t> tail{0, 0, 0, 1, 0x41, codec == Codec::H264 ? std::uint8_t{2} : std::uint8_t{1}, 6};
        ASSERT_GE(last.size(), tail.size());
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), last.end() - static_cast<std::ptrdiff_t>(tail.size())));
    }
}

// A GPU that finishes only once the CPU waits: the read-back must wait for the value the frame's
// own signal set, or it reads the buffers before the encoder wrote them.
TEST(D3d12VideoEncoder, ReadsBackOnlyAfterTheFenceReachesTheValueJustSignalled) {
    for (FenceTiming timing : {FenceTiming::OnTime, FenceTiming::Late}) {
        SCOPED_TRACE(timing == FenceTiming::Late ? "late" : "on time");
        Rig rig;
        rig.engine->set_fence_timing(timing);
        auto encoder = rig.open(settings(Codec::H264, 2));
        ASSERT_TRUE(encoder);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(encoder->encode(nv12_frame(i, static_cast<std::uint8_t>(0x10 + i))).ok());
        const auto packets = drain(*encoder);
        ASSERT_EQ(packets.size(), 3u);
        EXPECT_EQ(bytes_of(packets[1]), (std::vector<std::uint8_t>{0, 0, 0, 1, 0x41, 2, 0x11}));
        EXPECT_EQ(bytes_of(packets[2]), with_headers({0, 0, 0, 1, 0x41, 0, 0x12}));
        EXPECT_EQ(rig.engine->hung_waits(), 0);
    }
}

TEST(D3d12VideoEncoder, AFenceThatNeverCompletesQueuesNothing) {
    Rig rig;
    rig.engine->set_fence_timing(FenceTiming::Never);
    auto encoder = rig.open(settings(Codec::H264));
    ASSERT_TRUE(encoder);
    const auto result = encoder->encode(nv12_frame(0, 1));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), EncodeError::backend_failure());
    EXPECT_EQ(rig.engine->hung_waits(), 1);
    EXPECT_TRUE(drain(*encoder).empty());
}

TEST(D3d12VideoEncoder, ADeviceRemovedMidFrameIsALostDeviceAndQueuesNothing) {
    struct Case {
        const char* name;
        int removed_at;  // 0: the upload's submission, 1: the encode's
    };
    for (const Case& c : {Case{"during the upload", 0}, Case{"during the encode", 1}}) {
        SCOPED_TRACE(c.name);
        for (FenceTiming timing : {FenceTiming::OnTime, FenceTiming::Late}) {
            Rig rig;
            rig.engine->set_fence_timing(timing);
            rig.engine->remove_device_at_execute(c.removed_at);
            auto encoder = rig.open(settings(Codec::H264));
            ASSERT_TRUE(encoder);
            const auto result = encoder->encode(nv12_frame(0, 1));
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind(), EncodeError::Kind::DeviceLost);
            EXPECT_TRUE(drain(*encoder).empty());
            EXPECT_TRUE(rig.engine->frames().empty());
        }
    }
}

TEST(D3d12VideoEncoder, MetadataWithAnErrorOrAnImpossibleSizeGivesNoPacket) {
    struct Case {
        const char* name;
        Codec codec;
        ScriptedFrameOutput out;
    };
    auto output = [](std::uint64_t flags, std::optional<std::uint64_t> written, std::uint64_t subregions = 1) {
        ScriptedFrameOutput out;
        out.bitstream = {1, 2, 3, 4};
        out.error_flags = flags;
        out.written_bytes = written;
        out.subregions = subregions;
        return out;
    };
    const Case cases[] = {
        {"error flag", Codec::H264, output(0x1, std::nullopt)},
        {"nothing written", Codec::H264, output(0, 0)},
        {"more bytes than the buffer holds", Codec::Hevc, output(0, std::uint64_t{1} << 40)},
        {"a size that wraps", Codec::H264, output(0, ~std::uint64_t{0})},
        {"AV1 error flag", Codec::Av1, output(0x4, std::nullopt)},
        {"AV1 frame in two subregions", Codec::Av1, output(0, std::nullopt, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.engine->set_script([&](const EncodedFrameRecord&) { return c.out; });
        auto encoder = rig.open(settings(c.codec));
        ASSERT_TRUE(encoder);
        const auto result = encoder->encode(nv12_frame(0, 1));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), EncodeError::backend_failure());
        EXPECT_TRUE(drain(*encoder).empty());
    }
}

TEST(D3d12VideoEncoder, RefusesFramesItCannotTakeBeforeAnyGpuWork) {
    Rig rig;
    auto encoder = rig.open(settings(Codec::H264));
    ASSERT_TRUE(encoder);
    VideoFrame gpu_frame = nv12_frame(0, 1);
    gpu_frame.storage = GpuFrameHandle{};
    VideoFrame wrong_size = nv12_frame(0, 1);
    wrong_size.width = kWidth + 2;
    VideoFrame short_payload = nv12_frame(0, 1);
    short_payload.storage = Bytes::adopt(std::vector<std::uint8_t>(kWidth * kHeight));
    EXPECT_EQ(encoder->encode(gpu_frame).error(), EncodeError::unsupported());
    EXPECT_EQ(encoder->encode(wrong_size).error(), EncodeError::invalid_input());
    EXPECT_EQ(encoder->encode(short_payload).error(), EncodeError::invalid_input());
    EXPECT_TRUE(rig.engine->frames().empty());
    ASSERT_TRUE(encoder->finish().ok());
    EXPECT_EQ(encoder->encode(nv12_frame(0, 1)).error(), EncodeError::closed());
    EXPECT_EQ(encoder->set_bitrate(1000).error(), EncodeError::unsupported());
}

TEST(D3d12VideoEncoder, CreationRefusesADeviceWithoutVideoAndBadSizes) {
    Rig rig;
    rig.engine->set_video(false);
    auto no_video = D3d12VideoEncoder::create(*rig.device.get(), settings(Codec::H264));
    ASSERT_FALSE(no_video.ok());
    EXPECT_EQ(no_video.error(), EncodeError::unsupported());
    rig.engine->set_video(true);
    for (auto [w, h] : {std::pair{0u, 48u}, std::pair{64u, 0u}, std::pair{63u, 48u}}) {
        D3d12EncoderSettings s = settings(Codec::H264);
        s.width = w;
        s.height = h;
        auto made = D3d12VideoEncoder::create(*rig.device.get(), s);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error(), EncodeError::invalid_input());
    }
    D3d12EncoderSettings vp9 = settings(Codec::Vp9);
    EXPECT_EQ(D3d12VideoEncoder::create(*rig.device.get(), vp9).error(), EncodeError::unsupported());
    // A start offset no bitstream buffer can hold behind it.
    D3d12EncoderSettings far = settings(Codec::H264);
    far.bitstream_start_offset = ~std::uint64_t{0} - 100;
    EXPECT_EQ(D3d12VideoEncoder::create(*rig.device.get(), far).error(), EncodeError::invalid_input());
}

TEST(D3d12VideoEncoder, DroppingItClosesItsEventAndReleasesEveryObject) {
    const int before = fakes::live_objects();
    {
        Rig rig;
        auto encoder = rig.open(settings(Codec::Hevc));
        ASSERT_TRUE(encoder);
        ASSERT_TRUE(encoder->encode(nv12_frame(0, 1)).ok());
        EXPECT_EQ(rig.engine->open_events(), 1);
        encoder.reset();
        EXPECT_EQ(rig.engine->open_events(), 0);
    }
    EXPECT_EQ(fakes::live_objects(), before);
}

}  // namespace
}  // namespace tavrinel::encoder::d3d12

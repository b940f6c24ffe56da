// The Direct3D 12 encoder's packets for H.264, HEVC and AV1, written by the library's fragmented
// MP4 writer and read back by ffprobe. The scripted engine hands out the coded pictures of small
// reference streams (tests/fixtures), which the encoder frames as it frames a driver's output.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "codec/annex_b.hpp"
#include "codec/av1/av1_frame_header.hpp"
#include "codec/av1/obu.hpp"
#include "container/generic/mp4_mux_adapter.hpp"
#include "encoder/d3d12/d3d12_video_encoder.hpp"
#include "fakes/fake_d3d12.hpp"
#include "fakes/fake_gpu.hpp"
#include "support/ffprobe.hpp"
#include "support/fixtures.hpp"

namespace tavrinel::encoder::d3d12 {
namespace {

using Unit = std::vector<std::uint8_t>;

std::vector<std::uint8_t> fixture(const std::string& name) {
    std::ifstream in(tavrinel::testing::fixture_path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void append_nal(Unit& out, std::span<const std::uint8_t> nal) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), nal.begin(), nal.end());
}

// A stream cut into its parameter sets (from the first picture) and its pictures' slices.
struct Stream {
    Unit headers;
    std::vector<Unit> pictures;
};

Stream split_h26x(const std::vector<std::uint8_t>& bytes, bool hevc) {
    Stream out;
    bool first_picture_done = false;
    codec::AnnexBNalIter nals(bytes);
    while (auto nal = nals.next()) {
        const int type = hevc ? ((*nal)[0] >> 1) & 0x3F : (*nal)[0] & 0x1F;
        const bool parameter_set = hevc ? (type >= 32 && type <= 34) : (type == 7 || type == 8);
        const bool slice = hevc ? type <= 21 : (type == 1 || type == 5);
        if (parameter_set && !first_picture_done) append_nal(out.headers, *nal);
        if (!slice) continue;
        const bool first_slice = ((*nal)[hevc ? 2 : 1] & 0x80) != 0;
        if (first_slice || out.pictures.empty()) out.pictures.emplace_back();
        append_nal(out.pictures.back(), *nal);
        first_picture_done = true;
    }
    return out;
}

// The temporal delimiter and sequence header before the first frame, and each frame OBU's payload
// (its frame header and tiles; the encoder writes the header again from the values reported).
Stream split_av1(const std::vector<std::uint8_t>& bytes) {
    Stream out;
    const auto obus = codec::av1::parse_obu_header(bytes);
    EXPECT_TRUE(obus.ok());
    for (const auto& obu : *obus) {
        if (obu.kind == codec::av1::ObuKind::Frame) {
            out.pictures.emplace_back(obu.payload.begin(), obu.payload.end());
        } else if (out.pictures.empty()) {
            out.headers.push_back(static_cast<std::uint8_t>(obu.obu_type << 3 | codec::av1::kObuHasSizeField));
            codec::av1::write_leb128(out.headers, obu.payload.size());
            out.headers.insert(out.headers.end(), obu.payload.begin(), obu.payload.end());
        }
    }
    return out;
}

// A frame header's quantiser, loop filter and CDEF in the post-encode values' terms (each member
// of D3D12_VIDEO_ENCODER_AV1_POST_ENCODE_VALUES is the AV1 syntax element of its name, the CDEF
// secondary strengths as coded, 3 for a strength of 4, as Mesa's Direct3D 12 encoder fills them).
void settle(platform::d3d12_av1::PostEncodeValues& post, const codec::av1::Av1FrameHeader& h) {
    const auto& q = h.quantization;
    post.Quantization = {q.base_q_idx, q.DeltaQYDc, q.DeltaQUDc, q.DeltaQUAc, q.DeltaQVDc, q.DeltaQVAc,
                         q.using_qmatrix ? 1u : 0u, q.qm_y, q.qm_u, q.qm_v};
    post.QuantizationDelta = {h.delta_q_present ? 1u : 0u, h.delta_q_res};
    post.LoopFilterDelta = {h.delta_lf_present ? 1u : 0u, h.delta_lf_multi ? 1u : 0u, h.delta_lf_res};
    const auto& lf = h.loop_filter;
    auto& l = post.LoopFilter;
    l.LoopFilterLevel[0] = lf.loop_filter_level[0];
    l.LoopFilterLevel[1] = lf.loop_filter_level[1];
    l.LoopFilterLevelU = lf.loop_filter_level[2];
    l.LoopFilterLevelV = lf.loop_filter_level[3];
    l.LoopFilterSharpnessLevel = lf.loop_filter_sharpness;
    l.LoopFilterDeltaEnabled = lf.loop_filter_delta_enabled ? 1u : 0u;
    l.UpdateRefDelta = lf.update_ref_delta;
    l.UpdateModeDelta = lf.update_mode_delta;
    for (std::size_t i = 0; i < 8; ++i) l.RefDeltas[i] = lf.loop_filter_ref_deltas[i];
    for (std::size_t i = 0; i < 2; ++i) l.ModeDeltas[i] = lf.loop_filter_mode_deltas[i];
    post.CDEF.CdefBits = h.cdef.cdef_bits;
    post.CDEF.CdefDampingMinus3 = h.cdef.cdef_damping_minus_3;
    for (std::size_t i = 0; i < 8; ++i) {
        post.CDEF.CdefYPriStrength[i] = h.cdef.cdef_y_pri_strength[i];
        post.CDEF.CdefYSecStrength[i] = h.cdef.cdef_y_sec_strength[i] == 4 ? 3 : h.cdef.cdef_y_sec_strength[i];
        post.CDEF.CdefUVPriStrength[i] = h.cdef.cdef_uv_pri_strength[i];
        post.CDEF.CdefUVSecStrength[i] = h.cdef.cdef_uv_sec_strength[i] == 4 ? 3 : h.cdef.cdef_uv_sec_strength[i];
    }
}

// The MD5 of every decoded picture of a file, as ffmpeg reports it.
std::string decoded_md5(const std::filesystem::path& file) {
    const auto result = tavrinel::testing::run_command("ffmpeg -nostdin -hide_banner -v error -i '" + file.string() +
                                                       "' -f md5 - 2>&1");
    return result.output;
}

VideoFrame frame_at(std::int64_t pts, std::uint32_t w, std::uint32_t h) {
    VideoFrame frame;
    frame.pts = pts;
    frame.duration = 1;
    frame.width = w;
    frame.height = h;
    frame.storage = Bytes::adopt(std::vector<std::uint8_t>(std::size_t{w} * h * 3 / 2, 0x80));
    return frame;
}

struct Case {
    const char* name;
    Codec codec;
    const char* fixture;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t idr_period;
    const char* codec_name;
    std::vector<bool> keyframes;
    // Whether the stream shows its pictures in coding order, as the encoder's timestamps do (the
    // H.264 stream has a B picture, so only its framing is compared).
    bool in_order;
    // Encoded at a constant QP of 0, as the reference stream is lossless.
    bool lossless = false;
};

TEST(D3d12EncoderOracle, FfprobeReadsEveryPacketOfTheFragmentedMp4) {
    const Case cases[] = {
        {"H.264", Codec::H264, "h264/main_64x48.h264", 64, 48, 4, "h264", {true, false, false, false, true}, false},
        {"HEVC", Codec::Hevc, "hevc/intra_64x64.hevc", 64, 64, 1, "hevc", {true, true}, true},
        {"AV1", Codec::Av1, "av1/libaom_key_64x64.obu", 64, 64, 1, "av1", {true, true, true}, true},
        {"AV1 lossless", Codec::Av1, "av1/libaom_lossless_64x64.obu", 64, 64, 1, "av1", {true}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = fixture(c.fixture);
        const Stream stream = c.codec == Codec::Av1 ? split_av1(bytes) : split_h26x(bytes, c.codec == Codec::Hevc);
        ASSERT_EQ(stream.pictures.size(), c.keyframes.size());

        fakes::FakeGpu gpu{{fakes::adapter_at(LUID{7, 0})}};
        auto engine = std::make_shared<fakes::FakeD3d12Engine>(gpu.log());
        engine->set_video(true);
        engine->set_fence_timing(fakes::FenceTiming::Late);
        // The reference AV1 stream's tiles use palette coding (allow_screen_content_tools 1): a
        // driver that requires it.
        fakes::VideoEncodeCaps caps;
        caps.av1_required_features = platform::d3d12_av1::kFeaturePalette;
        engine->set_video_caps(caps);
        std::size_t next = 0;
        const auto sequence = codec::av1::av1_sequence_header_from_config(stream.headers);
        engine->set_script([&](const fakes::EncodedFrameRecord&) {
            fakes::ScriptedFrameOutput out;
            out.bitstream = stream.pictures.at(next++);
            if (c.codec != Codec::Av1) return out;
            // The driver codes the tiles and reports the values their header must carry.
            const auto read = codec::av1::read_av1_frame_header(out.bitstream, sequence.value());
            EXPECT_TRUE(read.ok());
            if (!read.ok()) return out;
            out.bitstream.erase(out.bitstream.begin(), out.bitstream.begin() + read->header_bytes);
            out.av1_settle = [h = read->header](platform::d3d12_av1::PostEncodeValues& post) { settle(post, h); };
            return out;
        });
        auto device = gpu.create_d3d12_device({}, engine);
        D3d12EncoderSettings s;
        s.codec = c.codec;
        s.width = c.width;
        s.height = c.height;
        s.idr_period = c.idr_period;
        s.codec_headers = Bytes::copy_of(stream.headers);
        if (c.lossless) s.rate_control = ConstantQp{0, 0, 0};
        auto encoder = D3d12VideoEncoder::create(*device.get(), s);
        ASSERT_TRUE(encoder.ok());

        container::generic::Mp4MuxAdapter mux;
        const auto track = mux.add_track((*encoder)->stream_info());
        ASSERT_TRUE(track.ok());
        mux.begin();
        std::vector<std::size_t> sizes;
        for (std::size_t i = 0; i < stream.pictures.size(); ++i) {
            ASSERT_TRUE((*encoder)->encode(frame_at(static_cast<std::int64_t>(i), c.width, c.height)).ok());
            auto packet = (*encoder)->poll_packet();
            ASSERT_TRUE(packet.ok() && packet->has_value());
            MediaPacket p = std::move(**packet);
            p.stream_id = track.value();
            ASSERT_TRUE(mux.push_packet(p).ok());
        }
        mux.flush();
        std::vector<std::uint8_t> file_bytes;
        mux.poll_bytes(file_bytes);
        tavrinel::testing::TempDir dir;
        const auto file = dir.write("d3d12.mp4", file_bytes);
        const auto streams = tavrinel::testing::probe_entries(file, "stream=codec_name,width,height", "codec_name");
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].at("codec_name"), c.codec_name);
        EXPECT_EQ(streams[0].at("width"), std::to_string(c.width));
        const auto packets = tavrinel::testing::probe_packets(file);
        ASSERT_EQ(packets.size(), c.keyframes.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(packets[i].keyframe(), c.keyframes[i]);
            EXPECT_EQ(packets[i].dts, static_cast<std::int64_t>(i));
        }
        if (c.in_order) {
            EXPECT_EQ(tavrinel::testing::ffmpeg_decode_messages(file), "");
            // The pictures decode as the reference stream's do: the frame headers the encoder wrote
            // carry what the tiles were coded with.
            EXPECT_EQ(decoded_md5(file), decoded_md5(tavrinel::testing::fixture_path(c.fixture)));
        }
    }
}

}  // namespace
}  // namespace tavrinel::encoder::d3d12

// The Direct3D 12 encoder's packets for H.264, HEVC and AV1, written by the library's fragmented
// MP4 writer and read back by ffprobe. The scripted engine hands out the coded pictures of small
// reference streams (tests/fixtures), which the encoder frames as it frames a driver's output.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "codec/annex_b.hpp"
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
// (its frame header and tiles, which the encoder wraps again).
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
};

TEST(D3d12EncoderOracle, FfprobeReadsEveryPacketOfTheFragmentedMp4) {
    const Case cases[] = {
        {"H.264", Codec::H264, "h264/main_64x48.h264", 64, 48, 4, "h264", {true, false, false, false, true}, false},
        {"HEVC", Codec::Hevc, "hevc/intra_64x64.hevc", 64, 64, 1, "hevc", {true, true}, true},
        {"AV1", Codec::Av1, "av1/libaom_key_64x64.obu", 64, 64, 1, "av1", {true, true, true}, true},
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
        std::size_t next = 0;
        engine->set_script([&](const fakes::EncodedFrameRecord&) {
            fakes::ScriptedFrameOutput out;
            out.bitstream = stream.pictures.at(next++);
            return out;
        });
        auto device = gpu.create_d3d12_device({}, engine);
        D3d12EncoderSettings s;
        s.codec = c.codec;
        s.width = c.width;
        s.height = c.height;
        s.idr_period = c.idr_period;
        s.codec_headers = Bytes::copy_of(stream.headers);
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
        }
    }
}

}  // namespace
}  // namespace tavrinel::encoder::d3d12

// Decoding H.264 intra pictures in memory with the software intra decoder (NAL unit parsing
// included), beside libavcodec's H.264 decoder on one thread on the same pictures in the same run
// when it is built in. Target: at least half of libavcodec's throughput.
//
// The pictures: two 640x360 IDR pictures from libx264 (Intra 16x16 only, CAVLC, no deblocking),
// tests/fixtures/h264/bench_640x360.h264.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "codec/h264/h264_pps.hpp"
#include "codec/h264/h264_sps.hpp"
#include "codec/h264/nal_unit.hpp"
#include "sw/h264/intra_picture_decoder.hpp"
#include "support/fixtures.hpp"

#ifdef TAVRINEL_BENCH_LIBAVFORMAT
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace {

namespace h264 = tavrinel::codec::h264;

// Times the decoding of a short H.264 file that pictures() loads once and keeps. Loading stores
// each picture in two forms: a bare slice for our decoder, which gets the parsed parameter sets
// beside it, and an access unit with start codes for libavcodec, which reads the parameter sets
// from the stream itself. The slices are views into the stream member, so that buffer must stay
// unchanged while they are in use.
struct Pictures {
    std::vector<std::uint8_t> stream;
    std::optional<h264::H264Sps> sps;
    std::optional<h264::H264Pps> pps;
    std::vector<std::span<const std::uint8_t>> slices;  // the slice units, header byte first
    std::vector<std::vector<std::uint8_t>> access_units;  // each picture with its start codes
};

const Pictures& pictures() {
    static const Pictures loaded = [] {
        Pictures p;
        std::ifstream file(tavrinel::testing::fixture_path("h264/bench_640x360.h264"), std::ios::binary);
        p.stream.assign(std::istreambuf_iterator<char>(file), {});
        // Units gather here until an IDR slice closes the picture: SPS, PPS, IDR, IDR would give
        // one access unit of three units and one of a single unit. This relies on each picture
        // being one slice.
        std::vector<std::uint8_t> pending;
        const auto units = h264::split_annex_b(p.stream).value();
        for (const auto unit : units) {
            const auto nal = h264::parse_nal_unit(unit).value();
            pending.insert(pending.end(), {0, 0, 0, 1});
            pending.insert(pending.end(), unit.begin(), unit.end());
            // A later set replaces an earlier one and every slice is decoded with the last, so one
            // SPS and one PPS must hold for the whole file.
            if (nal.kind == h264::NalKind::Sps) p.sps = h264::H264Sps::parse(nal.payload).value();
            if (nal.kind == h264::NalKind::Pps) p.pps = h264::H264Pps::parse(nal.payload).value();
            if (nal.kind == h264::NalKind::IdrSlice) {
                p.slices.push_back(unit);
                p.access_units.push_back(std::move(pending));
                // A moved-from vector has unspecified content; clearing it makes the next picture
                // start empty.
                pending.clear();
            }
        }
        return p;
    }();
    return loaded;
}

void BM_TavrinelIntraDecode(benchmark::State& state) {
    const Pictures& p = pictures();
    // The loop below dereferences both optionals, so a stream without them has to end here.
    if (!p.sps || !p.pps || p.slices.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto slice : p.slices) {
            auto frame = tavrinel::sw::h264::decode_intra_picture(
                *p.sps, *p.pps, h264::parse_nal_unit(slice).value());
            if (!frame) {
                state.SkipWithError("decode failed");
                return;
            }
            benchmark::DoNotOptimize(frame);
            // Counts the slice without start codes or parameter sets, while the libavcodec run
            // counts whole access units, so pictures per second compare more exactly than bytes.
            bytes += slice.size();
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.slices.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_TavrinelIntraDecode);

#ifdef TAVRINEL_BENCH_LIBAVFORMAT
void BM_LibavcodecIntraDecode(benchmark::State& state) {
    const Pictures& p = pictures();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Has to be set before avcodec_open2, which sets up the threading.
    context->thread_count = 1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("libavcodec open failed");
        return;
    }
    std::size_t bytes = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (const auto& au : p.access_units) {
            // The packet borrows these bytes: its buf stays null, so freeing the packet leaves
            // them alone. The cast is needed because the data field of AVPacket is not const.
            packet->data = const_cast<std::uint8_t*>(au.data());
            packet->size = static_cast<int>(au.size());
            if (avcodec_send_packet(context, packet) < 0) {
                state.SkipWithError("libavcodec decode failed");
                break;
            }
            while (avcodec_receive_frame(context, frame) == 0) ++frames;
            bytes += au.size();
        }
    }
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}
BENCHMARK(BM_LibavcodecIntraDecode);
#endif

}  // namespace

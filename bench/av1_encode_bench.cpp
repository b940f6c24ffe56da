// The AV1 encode session beside direct rav1e calls doing the same work in the same run: six
// 1280x720 pictures encoded at speed preset 10, from opening to the last packet. Target: the
// session takes under 5% longer than rav1e alone. Wall-clock time: rav1e works on its own pool.

#include <benchmark/benchmark.h>
#include <rav1e.h>

#include <vector>

#include "sw/av1/av1_encode_session.hpp"

namespace {

using namespace tavrinel;
using namespace tavrinel::sw::av1;

// Encodes the same six generated pictures along two paths and times each from opening to the last
// packet. Both benchmarks take their input from pictures(), send one picture at a time and drain
// what is ready after it, then signal the end and drain the rest. The packet count shows whether a
// picture was lost on the way.
constexpr std::uint32_t kWidth = 1280;
constexpr std::uint32_t kHeight = 720;
constexpr int kPictures = 6;
constexpr int kSpeed = 10;
constexpr std::size_t kLuma = std::size_t{kWidth} * kHeight;
constexpr std::size_t kChroma = kLuma / 4;

// Pictures with texture and motion, so the encoder has real work.
std::vector<Bytes> make_pictures() {
    std::vector<Bytes> pictures;
    for (int p = 0; p < kPictures; ++p) {
        std::vector<std::uint8_t> data(kLuma + 2 * kChroma);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // Picture p holds at column x what picture 0 has at x + 3p, so the texture moves
                // left by three pixels a picture.
                const std::uint32_t u = x + static_cast<std::uint32_t>(p) * 3;
                // The modulus keeps luma within 16 to 215. For p = 1, x = 10, y = 4: u is 13, 91 ^
                // 20 is 79, and the byte is 95.
                data[std::size_t{y} * kWidth + x] =
                    static_cast<std::uint8_t>(16 + ((u * 7) ^ (y * 5)) % 200);
            }
        }
        // Fills both chroma planes in one run. A chroma row is 640 samples wide, so each row
        // climbs from 112 to 143 in steps of 20 samples.
        for (std::size_t i = 0; i < 2 * kChroma; ++i) {
            data[kLuma + i] = static_cast<std::uint8_t>(112 + (i % 640) / 20);
        }
        pictures.push_back(Bytes::adopt(std::move(data)));
    }
    return pictures;
}

const std::vector<Bytes>& pictures() {
    static const std::vector<Bytes> all = make_pictures();
    return all;
}

void BM_Av1EncodeSession(benchmark::State& state) {
    Av1EncodeConfig config;
    config.width = kWidth;
    config.height = kHeight;
    config.speed_preset = kSpeed;
    for (auto _ : state) {
        auto session = Av1EncodeSession::open(config);
        std::size_t packets = 0;
        // Stops on an error as well as on an empty answer, so a failure here shows as a short
        // packet count below.
        auto drain = [&] {
            while (true) {
                auto packet = session->receive_packet();
                if (!packet.ok() || !packet->has_value()) return;
                ++packets;
            }
        };
        for (const Bytes& picture : pictures()) {
            VideoFrame frame{0, 0, kWidth, kHeight, PixelFormat::Yuv420Planar, picture};
            (void)session->send_frame(frame);
            drain();
        }
        session->flush();
        drain();
        if (packets != kPictures) state.SkipWithError("missing packets");
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_Av1EncodeSession)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Av1EncodeRav1e(benchmark::State& state) {
    for (auto _ : state) {
        RaConfig* config = rav1e_config_default();
        rav1e_config_parse_int(config, "speed", kSpeed);
        rav1e_config_parse_int(config, "width", kWidth);
        rav1e_config_parse_int(config, "height", kHeight);
        rav1e_config_set_time_base(config, RaRational{1, 30});
        rav1e_config_set_pixel_format(config, 8, RA_CHROMA_SAMPLING_CS420,
                                      RA_CHROMA_SAMPLE_POSITION_UNKNOWN, RA_PIXEL_RANGE_LIMITED);
        // Without low latency the encoder may hold pictures back to reorder them, so packets can
        // trail the pictures sent.
        rav1e_config_parse(config, "low_latency", "false");
        RaContext* context = rav1e_context_new(config);
        RaData* header = rav1e_container_sequence_header(context);
        rav1e_data_unref(header);
        std::size_t packets = 0;
        auto drain = [&] {
            while (true) {
                RaPacket* packet = nullptr;
                const RaEncoderStatus status = rav1e_receive_packet(context, &packet);
                // ENCODED means a picture was coded but no packet is out yet, so ask again. Any
                // other status but success, such as a need for more input, ends the drain.
                if (status == RA_ENCODER_STATUS_ENCODED) continue;
                if (status != RA_ENCODER_STATUS_SUCCESS) return;
                benchmark::DoNotOptimize(packet->data);
                rav1e_packet_unref(packet);
                ++packets;
            }
        };
        for (const Bytes& picture : pictures()) {
            RaFrame* frame = rav1e_frame_new(context);
            rav1e_frame_fill_plane(frame, 0, picture.data(), kLuma, kWidth, 1);
            // The planes lie back to back: this one starts at byte 921,600 and the next at
            // 1,152,000, each with a stride of half the luma width.
            rav1e_frame_fill_plane(frame, 1, picture.data() + kLuma, kChroma, kWidth / 2, 1);
            rav1e_frame_fill_plane(frame, 2, picture.data() + kLuma + kChroma, kChroma, kWidth / 2, 1);
            rav1e_send_frame(context, frame);
            rav1e_frame_unref(frame);
            drain();
        }
        // A null frame tells rav1e that no more input comes, so it finishes the pictures it still
        // holds and the last drain can collect them.
        rav1e_send_frame(context, nullptr);
        drain();
        rav1e_context_unref(context);
        rav1e_config_unref(config);
        if (packets != kPictures) state.SkipWithError("missing packets");
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_Av1EncodeRav1e)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

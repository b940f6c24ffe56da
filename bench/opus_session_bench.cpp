// The Opus sessions beside direct libopus calls doing the same work in the same run: one second
// of 48 kHz stereo in 20 ms frames encoded, and its packets decoded. Target: a session takes under
// 5% longer than libopus alone.

#include <benchmark/benchmark.h>
#include <opus.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "sw/opus/opus_decode_session.hpp"
#include "sw/opus/opus_encode_session.hpp"

namespace {

using namespace tavrinel;
using namespace tavrinel::sw::opus;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFrame = 960;
constexpr int kFrames = 50;

std::vector<float> make_audio() {
    std::vector<float> samples(std::size_t{kFrame} * kFrames * kChannels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i / kChannels) / kRate;
        samples[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t) +
                                        0.1 * std::sin(2 * std::numbers::pi * 3170 * t));
    }
    return samples;
}

const std::vector<float>& audio() {
    static const std::vector<float> samples = make_audio();
    return samples;
}

std::vector<AudioFrame> make_frames() {
    std::vector<AudioFrame> frames;
    const std::size_t bytes = std::size_t{kFrame} * kChannels * sizeof(float);
    for (int f = 0; f < kFrames; ++f) {
        std::vector<std::uint8_t> block(bytes);
        std::memcpy(block.data(), audio().data() + std::size_t(f) * kFrame * kChannels, bytes);
        frames.push_back({Bytes::adopt(std::move(block)), f * kFrame, kFrame, kRate, kChannels,
                          SampleFormat::F32});
    }
    return frames;
}

OpusEncodeConfig encode_config() {
    OpusEncodeConfig config;
    config.time_base = {1, 50};
    config.bitrate = 96000;
    return config;
}

void BM_OpusEncodeSession(benchmark::State& state) {
    const std::vector<AudioFrame> frames = make_frames();
    auto session = OpusEncodeSession::open(encode_config());
    for (auto _ : state) {
        for (const AudioFrame& frame : frames) {
            if (!session->push_frame(frame).ok()) state.SkipWithError("encode failed");
            benchmark::DoNotOptimize(session->poll_packet());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OpusEncodeSession)->Unit(benchmark::kMillisecond);

void BM_OpusEncodeLibopus(benchmark::State& state) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(kRate, kChannels, OPUS_APPLICATION_AUDIO, &error);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(96000));
    std::vector<unsigned char> packet(4000);
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            const float* pcm = audio().data() + std::size_t(f) * kFrame * kChannels;
            const int n = opus_encode_float(encoder, pcm, kFrame, packet.data(), 4000);
            benchmark::DoNotOptimize(n);
        }
    }
    opus_encoder_destroy(encoder);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OpusEncodeLibopus)->Unit(benchmark::kMillisecond);

std::vector<MediaPacket> encoded_packets() {
    std::vector<MediaPacket> packets;
    auto session = OpusEncodeSession::open(encode_config());
    for (const AudioFrame& frame : make_frames()) {
        (void)session->push_frame(frame);
        packets.push_back(*session->poll_packet());
    }
    return packets;
}

void BM_OpusDecodeSession(benchmark::State& state) {
    const std::vector<MediaPacket> packets = encoded_packets();
    auto session = OpusDecodeSession::open({{1, 50}, kRate, kChannels});
    for (auto _ : state) {
        for (const MediaPacket& packet : packets) {
            if (!session->push_packet(packet).ok()) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(session->poll_frame());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OpusDecodeSession)->Unit(benchmark::kMillisecond);

void BM_OpusDecodeLibopus(benchmark::State& state) {
    const std::vector<MediaPacket> packets = encoded_packets();
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(kRate, kChannels, &error);
    std::vector<float> pcm(std::size_t{kFrame} * kChannels);
    for (auto _ : state) {
        for (const MediaPacket& packet : packets) {
            const int n = opus_decode_float(decoder, packet.payload.data(),
                                            static_cast<opus_int32>(packet.payload.size()),
                                            pcm.data(), kFrame, 0);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(pcm.data());
        }
    }
    opus_decoder_destroy(decoder);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OpusDecodeLibopus)->Unit(benchmark::kMillisecond);

}  // namespace

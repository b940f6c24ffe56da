// The encode session's own cost per frame: everything but the encoder. A stand-in encoder hands
// back a fixed H.264 access unit per frame (a keyframe every 60, about 6 Mbit/s at 30 frames per
// second); the session filters nothing, drains it into the fragmented MP4 writer and the bytes
// are collected after each frame. Beside it, the anchor: the writer alone pushing the same
// packets and collecting its bytes. A third run goes through the exports with a 1080p NV12 frame
// record, adding the copy of the frame at the C boundary and the hand-out of the bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "container/generic/mp4_mux_adapter.hpp"
#include "core/gcc_warnings.hpp"
#include "ffi/auto_encoder_handle.hpp"
#include "session/encode_session.hpp"
#include "tavrinel/encoder.h"

namespace {

using namespace tavrinel;

constexpr int kGopFrames = 60;
constexpr std::size_t kIdrBytes = 80 * 1024;
constexpr std::size_t kPBytes = 20 * 1024;
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// g++ 12 at -O3 takes the vector's new storage for smaller than it is: a false warning.
TAVRINEL_GCC_WARNING_OFF("-Wstringop-overflow")
void append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
TAVRINEL_GCC_WARNING_RESTORE

// Coded data never holds two zero bytes in a row, so no start code appears inside a unit.
Bytes access_unit(bool idr) {
    std::vector<std::uint8_t> au;
    append(au, {0, 0, 0, 1, 0x09, 0xF0});
    if (idr) {
        append(au, {0, 0, 0, 1, 0x67, 0x4D, 0x40, 0x28, 0xAC, 0xD9, 0x40, 0x78});
        append(au, {0, 0, 0, 1, 0x68, 0xEB, 0xE3, 0xCB});
    }
    append(au, {0, 0, 1, static_cast<std::uint8_t>(idr ? 0x65 : 0x41)});
    for (std::size_t i = 0; i < (idr ? kIdrBytes : kPBytes); ++i) au.push_back(static_cast<std::uint8_t>(1 + i % 251));
    return Bytes::adopt(std::move(au));
}

const Bytes& unit(bool idr) {
    static const Bytes idr_unit = access_unit(true);
    static const Bytes p_unit = access_unit(false);
    return idr ? idr_unit : p_unit;
}

MediaPacket packet_for(std::int64_t frame) {
    MediaPacket packet;
    packet.keyframe = frame % kGopFrames == 0;
    packet.payload = unit(packet.keyframe);
    packet.pts = frame;
    packet.dts = frame;
    packet.duration = 1;
    return packet;
}

StreamInfo video_info() {
    StreamInfo info;
    info.codec = Codec::H264;
    info.time_base = TimeBase{1, 30};
    info.width = kWidth;
    info.height = kHeight;
    return info;
}

// Hands back the fixed unit for each frame at once.
class FixedPacketEncoder final : public encoder::VideoEncoder {
public:
    const StreamInfo& stream_info() const override { return info_; }
    Status<encoder::EncodeError> encode(const VideoFrame& frame) override {
        ready_ = packet_for(frame.pts);
        return {};
    }
    Result<std::optional<MediaPacket>, encoder::EncodeError> poll_packet() override {
        return std::exchange(ready_, std::nullopt);
    }
    Status<encoder::EncodeError> finish() override { return {}; }

private:
    StreamInfo info_ = video_info();
    std::optional<MediaPacket> ready_;
};

VideoFrame frame_at(std::int64_t pts) {
    static const Bytes picture = Bytes::adopt(std::vector<std::uint8_t>(kWidth * kHeight * 3 / 2, 0x80));
    VideoFrame frame;
    frame.pts = pts;
    frame.duration = 1;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.storage = picture;
    return frame;
}

void report(benchmark::State& state, std::int64_t frames) {
    state.SetItemsProcessed(frames);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_WriterAlone(benchmark::State& state) {
    container::generic::Mp4MuxAdapter writer;
    const auto track = writer.add_track(video_info());
    writer.begin();
    std::vector<std::uint8_t> out;
    std::int64_t frame = 0;
    for (auto _ : state) {
        MediaPacket packet = packet_for(frame++);
        packet.stream_id = *track;
        if (!writer.push_packet(packet).ok()) state.SkipWithError("refused");
        writer.poll_bytes(out);
        benchmark::DoNotOptimize(out.data());
        out.clear();
    }
    report(state, frame);
}
BENCHMARK(BM_WriterAlone);

void BM_SessionWriteFrame(benchmark::State& state) {
    auto opened = session::EncodeSession::open(std::make_unique<FixedPacketEncoder>());
    session::EncodeSession session = std::move(opened).value();
    std::vector<std::uint8_t> out;
    std::int64_t frame = 0;
    for (auto _ : state) {
        if (!session.write_frame(frame_at(frame++)).ok()) state.SkipWithError("refused");
        session.poll_bytes(out);
        benchmark::DoNotOptimize(out.data());
        out.clear();
    }
    report(state, frame);
}
BENCHMARK(BM_SessionWriteFrame);

void BM_SessionExportsWriteFrame(benchmark::State& state) {
    auto* encoder = new TavrinelAutoEncoder(std::make_unique<FixedPacketEncoder>());
    TavrinelEncodeSession* session = nullptr;
    if (tavrinel_encode_session_open(encoder, &session) != 0) state.SkipWithError("open failed");
    const VideoFrame picture = frame_at(0);
    TavrinelVideoFrame record{};
    record.duration = 1;
    record.width = kWidth;
    record.height = kHeight;
    record.data = const_cast<std::uint8_t*>(picture.bytes()->data());
    record.len = picture.bytes()->size();
    std::int64_t frame = 0;
    for (auto _ : state) {
        record.pts = frame++;
        if (tavrinel_encode_session_write_frame(session, &record) != 0) state.SkipWithError("refused");
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        tavrinel_encode_session_poll_bytes(session, &data, &len);
        benchmark::DoNotOptimize(data);
        tavrinel_buffer_free(data, len);
    }
    tavrinel_encode_session_close(session);
    report(state, frame);
}
BENCHMARK(BM_SessionExportsWriteFrame);

}  // namespace

// Demuxing in-memory MP4 with our reader (pushed in 64 KiB pieces, every packet popped), beside
// libavformat's reader on the same bytes in the same run when it is built in. Target: at least
// 1.2 times libavformat's throughput.
//
// Two inputs of the same samples, 60 s of 30 fps video (a 60 KiB keyframe every second, 4-16 KiB
// between) and 48 kHz AAC-sized audio frames (300-500 bytes):
//   fragmented: as our writer writes it (a fragment per keyframe interval);
//   plain: 'moov' first with sample tables, then one 'mdat' with a chunk of video and audio per
//   video frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <random>
#include <string_view>
#include <vector>

#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "container/isobmff/writer/isobmff_muxer.hpp"

#ifdef TAVRINEL_BENCH_LIBAVFORMAT
#include "libavformat_pass.hpp"
#endif

namespace {

namespace isobmff = tavrinel::container::isobmff;
using Buf = std::vector<std::uint8_t>;

constexpr int kSeconds = 60;
constexpr std::uint32_t kVideoTicks = 3000;  // 1/30 s at 90 kHz
constexpr std::uint32_t kAudioTicks = 1024;  // at 48 kHz

struct Stream {
    std::vector<Buf> video, audio;
};

Stream make_samples() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> video_size(4 << 10, 16 << 10), audio_size(300, 500);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto random_bytes = [&](std::size_t n) {
        Buf out(n);
        for (auto& b : out) b = static_cast<std::uint8_t>(byte(rng));
        return out;
    };
    Stream s;
    for (int i = 0; i < kSeconds * 30; ++i) s.video.push_back(random_bytes(i % 30 == 0 ? 60 << 10 : video_size(rng)));
    for (int i = 0; i < kSeconds * 48000 / 1024; ++i) s.audio.push_back(random_bytes(audio_size(rng)));
    return s;
}

const Stream& samples() {
    static const Stream s = make_samples();
    return s;
}

// Audio frames that start before the end of video frame `frame`.
std::size_t audio_until(std::size_t frame) {
    return std::min<std::size_t>(samples().audio.size(), ((frame + 1) * 48000 / 30 + 1023) / 1024);
}

Buf make_fragmented() {
    auto muxer = isobmff::IsoBmffMuxer();
    const auto config =
        tavrinel::Bytes::copy_of(std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0x1F, 0x80, 2, 2, 2, 0, 0});
    (void)muxer.register_track({config, tavrinel::TimeBase{1, 90000}, 0, 1280, 720, tavrinel::container::Mp4CodecKind::Vp9});
    (void)muxer.register_track({tavrinel::Bytes::copy_of(std::vector<std::uint8_t>{0x11, 0x90}),
                                tavrinel::TimeBase{1, 48000}, 1, 0, 0, tavrinel::container::Mp4CodecKind::Aac});
    std::size_t audio = 0;
    for (std::size_t i = 0; i < samples().video.size(); ++i) {
        const std::int64_t dts = static_cast<std::int64_t>(i * kVideoTicks);
        (void)muxer.push_sample({tavrinel::Bytes::copy_of(samples().video[i]), dts, dts, kVideoTicks, 0, i % 30 == 0});
        for (; audio < audio_until(i); ++audio) {
            const std::int64_t t = static_cast<std::int64_t>(audio * kAudioTicks);
            (void)muxer.push_sample({tavrinel::Bytes::copy_of(samples().audio[audio]), t, t, kAudioTicks, 1, true});
        }
    }
    muxer.finish();
    Buf out;
    muxer.poll_bytes(out);
    return out;
}

// --- A plain file, built box by box ---

void put(Buf& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put(Buf& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
Buf box(std::string_view type, const Buf& payload) {
    Buf out;
    out.reserve(8 + payload.size());
    put(out, 8 + payload.size(), 4);
    put(out, type);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
Buf full(std::string_view type, const Buf& payload) {
    Buf body(4, 0);
    body.insert(body.end(), payload.begin(), payload.end());
    return box(type, body);
}
Buf join(std::initializer_list<Buf> parts) {
    Buf out;
    for (const Buf& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Buf sample_entry(bool video) {
    if (video) {
        Buf fields(78, 0);
        fields[7] = 1;
        fields[24] = 5, fields[25] = 0, fields[26] = 2, fields[27] = 0xD0;
        return full("stsd", join({Buf{0, 0, 0, 1}, box("vp09", join({fields, full("vpcC", Buf(8, 0))}))}));
    }
    Buf fields(28, 0);
    fields[7] = 1, fields[17] = 2, fields[19] = 16, fields[24] = 0xBB, fields[25] = 0x80;
    const Buf esds = full("esds", Buf{0x03, 0x19, 0, 1, 0, 0x04, 0x11, 0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0x05, 0x02, 0x11, 0x90, 0x06, 0x01, 0x02});
    return full("stsd", join({Buf{0, 0, 0, 1}, box("mp4a", join({fields, esds}))}));
}

Buf trak(std::uint32_t id, bool video, const std::vector<Buf>& list, std::uint32_t ticks,
         const std::vector<std::uint64_t>& chunk_offsets, const std::vector<std::uint32_t>& per_chunk) {
    Buf tkhd(80, 0);
    tkhd[11] = static_cast<std::uint8_t>(id);
    Buf mdhd(20, 0);
    const std::uint32_t scale = video ? 90000 : 48000;
    mdhd[8] = static_cast<std::uint8_t>(scale >> 24), mdhd[9] = static_cast<std::uint8_t>(scale >> 16);
    mdhd[10] = static_cast<std::uint8_t>(scale >> 8), mdhd[11] = static_cast<std::uint8_t>(scale);
    Buf hdlr(4, 0);
    put(hdlr, video ? "vide" : "soun");
    hdlr.resize(21, 0);
    Buf stts, stsz, stco, stsc, stss;
    put(stts, 1, 4), put(stts, list.size(), 4), put(stts, ticks, 4);
    put(stsz, 0, 4), put(stsz, list.size(), 4);
    for (const Buf& s : list) put(stsz, s.size(), 4);
    put(stco, chunk_offsets.size(), 4);
    for (const std::uint64_t o : chunk_offsets) put(stco, o, 8);
    Buf runs;
    std::uint32_t entries = 0;
    for (std::size_t c = 0; c < per_chunk.size(); ++c) {
        if (c == 0 || per_chunk[c] != per_chunk[c - 1]) {
            put(runs, c + 1, 4), put(runs, per_chunk[c], 4), put(runs, 1, 4);
            ++entries;
        }
    }
    put(stsc, entries, 4);
    stsc.insert(stsc.end(), runs.begin(), runs.end());
    Buf stbl = join({sample_entry(video), full("stts", stts), full("stsc", stsc), full("stsz", stsz),
                     full("co64", stco)});
    if (video) {
        put(stss, list.size() / 30, 4);
        for (std::size_t i = 0; i < list.size(); i += 30) put(stss, i + 1, 4);
        stbl = join({stbl, full("stss", stss)});
    }
    return box("trak", join({full("tkhd", tkhd),
                             box("mdia", join({full("mdhd", mdhd), full("hdlr", hdlr), box("minf", box("stbl", stbl))}))}));
}

Buf make_plain() {
    const Stream& s = samples();
    // Chunk c: video frame c, then the audio frames that start before its end.
    std::vector<std::uint32_t> video_per(s.video.size(), 1), audio_per;
    std::vector<std::uint64_t> video_at, audio_at;
    Buf mdat;
    std::size_t audio = 0;
    const auto moov_for = [&](std::uint64_t data_start) {
        std::vector<std::uint64_t> v, a;
        for (auto o : video_at) v.push_back(o + data_start);
        for (auto o : audio_at) a.push_back(o + data_start);
        Buf mvhd(96, 0);
        mvhd[14] = 0x03, mvhd[15] = 0xE8;
        return box("moov", join({full("mvhd", mvhd), trak(1, true, s.video, kVideoTicks, v, video_per),
                                 trak(2, false, s.audio, kAudioTicks, a, audio_per)}));
    };
    for (std::size_t i = 0; i < s.video.size(); ++i) {
        video_at.push_back(mdat.size());
        mdat.insert(mdat.end(), s.video[i].begin(), s.video[i].end());
        const std::size_t first = audio;
        if (audio < audio_until(i)) audio_at.push_back(mdat.size());
        for (; audio < audio_until(i); ++audio) mdat.insert(mdat.end(), s.audio[audio].begin(), s.audio[audio].end());
        if (audio > first) audio_per.push_back(static_cast<std::uint32_t>(audio - first));
    }
    const Buf ftyp = box("ftyp", join({Buf{'i', 's', 'o', 'm', 0, 0, 2, 0}}));
    const std::uint64_t data_start = ftyp.size() + moov_for(0).size() + 16;
    Buf mdat_box;
    put(mdat_box, 1, 4), put(mdat_box, "mdat"), put(mdat_box, mdat.size() + 16, 8);
    return join({ftyp, moov_for(data_start), mdat_box, mdat});
}

const Buf& fragmented() {
    static const Buf bytes = make_fragmented();
    return bytes;
}
const Buf& plain() {
    static const Buf bytes = make_plain();
    return bytes;
}

constexpr std::size_t kPiece = 64 << 10;

void run_ours(benchmark::State& state, const Buf& bytes) {
    std::int64_t packets = 0;
    for (auto _ : state) {
        isobmff::IsoBmffDemuxer reader;
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            reader.push_bytes(std::span(bytes).subspan(at, std::min(kPiece, bytes.size() - at)));
            while (const auto packet = reader.pop_sample()) {
                benchmark::DoNotOptimize(packet->payload.data());
                ++packets;
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}

void BM_TavrinelMp4DemuxPlain(benchmark::State& state) { run_ours(state, plain()); }
void BM_TavrinelMp4DemuxFragmented(benchmark::State& state) { run_ours(state, fragmented()); }
BENCHMARK(BM_TavrinelMp4DemuxPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TavrinelMp4DemuxFragmented)->Unit(benchmark::kMillisecond);

// Writes the two inputs out for a look with other tools: TAVRINEL_MP4_BENCH_DUMP=<directory>.
[[maybe_unused]] const bool dumped = [] {
    const char* dir = std::getenv("TAVRINEL_MP4_BENCH_DUMP");
    if (dir == nullptr) return false;
    for (const auto& [name, bytes] : {std::pair{"/plain.mp4", &plain()}, std::pair{"/fragmented.mp4", &fragmented()}}) {
        std::ofstream(std::string(dir) + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    return true;
}();

#ifdef TAVRINEL_BENCH_LIBAVFORMAT

void run_libavformat(benchmark::State& state, const Buf& bytes) {
    std::int64_t packets = 0;
    for (auto _ : state) {
        packets += libavformat_bench::pass(bytes, "mp4", kPiece, true, false);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
}

void BM_LibavformatMp4DemuxPlain(benchmark::State& state) { run_libavformat(state, plain()); }
void BM_LibavformatMp4DemuxFragmented(benchmark::State& state) { run_libavformat(state, fragmented()); }
BENCHMARK(BM_LibavformatMp4DemuxPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavformatMp4DemuxFragmented)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

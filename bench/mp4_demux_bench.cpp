// Demuxing in-memory MP4 through the C exports (pushed in 64 KiB pieces, every packet polled and
// freed), beside libavformat's reader on the same bytes through a memory AVIO in the same run when
// it is built in, each under both heaps of heap_setting.hpp. Targets, as libavformat's time over
// ours under either heap: at least 1.5 with the movie box first and fragmented, with the movie box
// last at least 1.0 on the warm heap and 0.5 on the default one (a push reader holds the media data
// until the movie arrives, where libavformat seeks); on the default heap at most one page fault
// per 64 KiB of input with the movie box first and fragmented; and for the movie box last a peak
// of memory within 10% above the file's size.
//
// Three inputs of the same samples, 60 s of 30 fps H.264 sized like 1080p (a 150 KiB keyframe
// every second, 20-40 KiB between; about 61 MB) and 48 kHz AAC frames (300-500 bytes):
//   fragmented: as our writer writes it (a fragment per keyframe interval);
//   plain: 'moov' first with sample tables, then one 'mdat' with a chunk of video and audio per
//   video frame;
//   movie last: the same 'mdat' first, the 'moov' after it.
//
// Memory speed drifts on a shared machine from minute to minute, so compare with the runs
// interleaved and the cores pinned: taskset -c 2,3 mp4_demux_bench
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=10.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <utility>
#include <random>
#include <string_view>
#include <vector>

#include "container/isobmff/writer/isobmff_muxer.hpp"
#include "core/byte_reader.hpp"
#include "core/gcc_warnings.hpp"
#include "demuxer_pass.hpp"
#include "heap_setting.hpp"

#ifdef TAVRINEL_BENCH_LIBAVFORMAT
#include "libavformat_pass.hpp"
#endif

namespace {

namespace isobmff = tavrinel::container::isobmff;
using Buf = std::vector<std::uint8_t>;

constexpr int kSeconds = 60;
constexpr std::uint32_t kVideoTicks = 3000;  // 1/30 s at 90 kHz
constexpr std::uint32_t kAudioTicks = 1024;  // at 48 kHz

// High profile, level 4.0, one SPS and one PPS.
const Buf kAvcc = {0x01, 0x64, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x64, 0x00,
                   0x28, 0x01, 0x00, 0x04, 0x68, 0xEE, 0x3C, 0x80};

struct Stream {
    std::vector<Buf> video, audio;
};

Stream make_samples() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::size_t> video_size(20 << 10, 40 << 10), audio_size(300, 500);
    std::independent_bits_engine<std::mt19937, 8, unsigned> byte(11);
    const auto random_bytes = [&](std::size_t n) {
        Buf out(n);
        for (auto& b : out) b = static_cast<std::uint8_t>(byte());
        return out;
    };
    // One length-prefixed NAL unit per picture: an IDR slice every second, non-IDR slices between.
    const auto picture = [&](std::size_t n, bool idr) {
        Buf out = random_bytes(n);
        const std::size_t length = n - 4;
        for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
        out[4] = idr ? 0x65 : 0x41;
        return out;
    };
    Stream s;
    for (int i = 0; i < kSeconds * 30; ++i) {
        const bool idr = i % 30 == 0;
        s.video.push_back(picture(idr ? 150 << 10 : video_size(rng), idr));
    }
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
    (void)muxer.register_track({tavrinel::Bytes::copy_of(kAvcc), tavrinel::TimeBase{1, 90000}, 0, 1920, 1080,
                                tavrinel::container::Mp4CodecKind::Avc});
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

// g++ 12 at -O3 takes the vector's new storage for smaller than it is: a false warning.
TAVRINEL_GCC_WARNING_OFF("-Wstringop-overflow")
void put(Buf& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put(Buf& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
TAVRINEL_GCC_WARNING_RESTORE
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
        fields[24] = 0x07, fields[25] = 0x80, fields[26] = 0x04, fields[27] = 0x38;  // 1920x1080
        return full("stsd", join({Buf{0, 0, 0, 1}, box("avc1", join({fields, box("avcC", kAvcc)}))}));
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

Buf make_progressive(bool movie_last) {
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
        mvhd[10] = 0x03, mvhd[11] = 0xE8;  // timescale 1000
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
    Buf mdat_box;
    put(mdat_box, 1, 4), put(mdat_box, "mdat"), put(mdat_box, mdat.size() + 16, 8);
    if (movie_last) return join({ftyp, mdat_box, mdat, moov_for(ftyp.size() + 16)});
    const std::uint64_t data_start = ftyp.size() + moov_for(0).size() + 16;
    return join({ftyp, moov_for(data_start), mdat_box, mdat});
}

const Buf& fragmented() {
    static const Buf bytes = make_fragmented();
    return bytes;
}
const Buf& plain() {
    static const Buf bytes = make_progressive(false);
    return bytes;
}
const Buf& movie_last() {
    static const Buf bytes = make_progressive(true);
    return bytes;
}

constexpr std::size_t kPiece = 64 << 10;

std::int64_t demux(const Buf& bytes) { return demuxer_pass::pass(bytes, TAVRINEL_DEMUXER_FORMAT_MP4, kPiece); }

void BM_TavrinelMp4DemuxPlain(benchmark::State& state) {
    heap_setting::measure(state, plain().size(), [] { return demux(plain()); });
}
void BM_TavrinelMp4DemuxFragmented(benchmark::State& state) {
    heap_setting::measure(state, fragmented().size(), [] { return demux(fragmented()); });
}
void BM_TavrinelMp4DemuxMovieLast(benchmark::State& state) {
    heap_setting::measure(state, movie_last().size(), [] { return demux(movie_last()); });
}
BENCHMARK(BM_TavrinelMp4DemuxPlain)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TavrinelMp4DemuxFragmented)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TavrinelMp4DemuxMovieLast)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);

// The least any push reader can do with the movie-last file: hold every pushed piece in chunks
// (the host's bytes are gone after the push) and copy each sample out of them once the movie has
// arrived, as the C interface hands payloads out in allocations of their own. No parsing at all:
// the samples' places are known here. Our reader's time against this shows what parsing costs;
// libavformat's against it shows what the two copies leave of the target.
void BM_MovieLastTwoCopies(benchmark::State& state) {
    const Buf& bytes = movie_last();
    const Stream& s = samples();
    std::vector<std::size_t> sizes;  // in file order
    std::size_t audio = 0;
    for (std::size_t i = 0; i < s.video.size(); ++i) {
        sizes.push_back(s.video[i].size());
        for (; audio < audio_until(i); ++audio) sizes.push_back(s.audio[audio].size());
    }
    constexpr std::size_t kChunk = 256 << 10;
    // The media data follows the 'ftyp' box and the 'mdat' header with its 64-bit size.
    const std::size_t data_start = tavrinel::load_be32(bytes, 0) + 16;
    if (!std::equal(s.video[0].begin(), s.video[0].end(), bytes.begin() + static_cast<std::ptrdiff_t>(data_start))) {
        std::abort();
    }
    heap_setting::measure(state, bytes.size(), [&] {
        std::vector<std::vector<std::uint8_t>> chunks;
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, bytes.size() - at);
            if (chunks.empty() || chunks.back().size() + n > kChunk) chunks.emplace_back().reserve(kChunk);
            chunks.back().insert(chunks.back().end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        std::size_t at = data_start;
        for (const std::size_t size : sizes) {
            Buf copy;
            copy.reserve(size);
            for (std::size_t done = 0; done < size;) {
                const std::vector<std::uint8_t>& chunk = chunks[(at + done) / kChunk];
                const std::size_t offset = (at + done) % kChunk, step = std::min(size - done, kChunk - offset);
                copy.insert(copy.end(), chunk.begin() + static_cast<std::ptrdiff_t>(offset),
                            chunk.begin() + static_cast<std::ptrdiff_t>(offset + step));
                done += step;
            }
            benchmark::DoNotOptimize(copy.data());
            at += size;
        }
        return static_cast<std::int64_t>(sizes.size());
    });
}
BENCHMARK(BM_MovieLastTwoCopies)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);

// Bytes the allocator has handed out and not had back.
std::size_t allocated() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The most memory the reader and its packets held at once while reading the movie-last file,
// sampled after every push, against the file's size.
void BM_TavrinelMp4MovieLastPeakMemory(benchmark::State& state) {
    const Buf& bytes = movie_last();
    heap_setting::use(state.range(0));
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = allocated();
        demuxer_pass::pass(bytes, TAVRINEL_DEMUXER_FORMAT_MP4, kPiece,
                           [&] { peak = std::max(peak, allocated() - std::min(allocated(), before)); });
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak/file"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
}
BENCHMARK(BM_TavrinelMp4MovieLastPeakMemory)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond)->Iterations(1);

// Writes the inputs out for a look with other tools: TAVRINEL_MP4_BENCH_DUMP=<directory>.
[[maybe_unused]] const bool dumped = [] {
    const char* dir = std::getenv("TAVRINEL_MP4_BENCH_DUMP");
    if (dir == nullptr) return false;
    for (const auto& [name, bytes] : {std::pair{"/plain.mp4", &plain()}, std::pair{"/fragmented.mp4", &fragmented()},
                                      std::pair{"/movie_last.mp4", &movie_last()}}) {
        std::ofstream(std::string(dir) + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    }
    return true;
}();

#ifdef TAVRINEL_BENCH_LIBAVFORMAT

std::int64_t libavformat_demux(const Buf& bytes) { return libavformat_bench::pass(bytes, "mp4", kPiece, true, false); }

void BM_LibavformatMp4DemuxPlain(benchmark::State& state) {
    heap_setting::measure(state, plain().size(), [] { return libavformat_demux(plain()); });
}
void BM_LibavformatMp4DemuxFragmented(benchmark::State& state) {
    heap_setting::measure(state, fragmented().size(), [] { return libavformat_demux(fragmented()); });
}
void BM_LibavformatMp4DemuxMovieLast(benchmark::State& state) {
    heap_setting::measure(state, movie_last().size(), [] { return libavformat_demux(movie_last()); });
}
BENCHMARK(BM_LibavformatMp4DemuxPlain)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavformatMp4DemuxFragmented)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavformatMp4DemuxMovieLast)->Apply(heap_setting::both)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

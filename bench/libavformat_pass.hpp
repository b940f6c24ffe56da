#pragma once
// The comparison the demux benchmarks run beside ours: one pass of libavformat's reader over the
// same bytes in memory, from opening to the last packet, read in pieces of a fixed size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace libavformat_bench {

struct MemoryInput {
    const std::vector<std::uint8_t>* bytes;
    std::int64_t at = 0;
};

inline int read_memory(void* opaque, std::uint8_t* buffer, int size) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const auto left = static_cast<std::int64_t>(input->bytes->size()) - input->at;
    if (left <= 0) return AVERROR_EOF;
    const auto n = std::min<std::int64_t>(left, size);
    std::memcpy(buffer, input->bytes->data() + input->at, static_cast<std::size_t>(n));
    input->at += n;
    return static_cast<int>(n);
}

inline std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const auto size = static_cast<std::int64_t>(input->bytes->size());
    if (whence == AVSEEK_SIZE) return size;
    if (whence == SEEK_CUR) offset += input->at;
    if (whence == SEEK_END) offset += size;
    if (offset < 0 || offset > size) return -1;
    input->at = offset;
    return offset;
}

// Reads every packet; answers how many there were. `seekable` offers random access (MP4 needs
// it to find its moov); `parsers` lets the reader split payloads into frames.
inline std::int64_t pass(const std::vector<std::uint8_t>& bytes, const char* format_name,
                         std::size_t piece, bool seekable, bool parsers) {
    MemoryInput input{&bytes};
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(piece));
    AVIOContext* io = avio_alloc_context(buffer, static_cast<int>(piece), 0, &input, read_memory,
                                         nullptr, seekable ? seek_memory : nullptr);
    AVFormatContext* format = avformat_alloc_context();
    format->pb = io;
    if (!parsers) format->flags |= AVFMT_FLAG_NOPARSE;
    std::int64_t packets = 0;
    if (avformat_open_input(&format, nullptr, av_find_input_format(format_name), nullptr) == 0) {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            benchmark::DoNotOptimize(packet->data);
            av_packet_unref(packet);
            ++packets;
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
    } else {
        avformat_free_context(format);
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return packets;
}

}  // namespace libavformat_bench

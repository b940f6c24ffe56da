// The memory the WebM reader holds stays within a small multiple of the input it holds, whatever
// counts the input declares: blocks laced with 255 empty frames each, read whole and in pieces,
// with every heap allocation of the program counted.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "container/webm/ebml_writer.hpp"
#include "container/webm/webm_demuxer.hpp"
#include "support/chunked_push.hpp"

namespace {

// Live bytes allocated through operator new, and the most seen since the last reset.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

// Each block carries its size in front, in a header that keeps the alignment of new.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted_alloc(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t live = g_live.fetch_add(size) + size;
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void counted_free(void* pointer) noexcept {
    if (pointer == nullptr) return;
    void* block = static_cast<char*>(pointer) - kHeader;
    g_live.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* pointer) noexcept { counted_free(pointer); }
void operator delete[](void* pointer) noexcept { counted_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_free(pointer); }

namespace tavrinel::container::webm {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// A WebM stream of one Opus track and about `size` bytes of SimpleBlocks, each laced (fixed
// size) with 255 empty frames: 6 input bytes per 255 packets.
Bytes8 laced_empty_frames(std::size_t size) {
    Bytes8 out;
    Bytes8 ebml;
    write_string_element(ebml, 0x4282, "webm");
    write_bytes_element(out, 0x1A45DFA3, ebml);
    write_element_id(out, 0x18538067);
    write_unknown_size(out, 8);
    Bytes8 entry;
    write_uint_element(entry, 0xD7, 1);
    write_string_element(entry, 0x86, "A_OPUS");
    Bytes8 tracks;
    write_bytes_element(tracks, 0xAE, entry);
    write_bytes_element(out, 0x1654AE6B, tracks);
    write_element_id(out, 0x1F43B675);
    write_unknown_size(out, 8);
    write_uint_element(out, 0xE7, 0);
    const Bytes8 block = {0x81, 0x00, 0x00, 0x84, 0xFE};  // track 1, time 0, fixed lacing, 255 frames
    const std::size_t end = out.size() + size;
    while (out.size() < end) write_bytes_element(out, 0xA3, block);
    return out;
}

TEST(WebMDemuxerMemory, LacedEmptyFramesCostNoMoreThanTheirInput) {
    const Bytes8 stream = laced_empty_frames(16 << 10);
    const std::size_t blocks = (16 << 10) / 7 + 1;
    for (const std::size_t chunk : {testing::kWhole, std::size_t{4096}}) {
        SCOPED_TRACE(chunk);
        std::size_t packets = 0;
        const std::size_t before = g_live.load();
        g_peak = before;
        {
            WebMDemuxer reader;
            testing::push_in_chunks(stream, chunk, [&](auto piece) {
                ASSERT_TRUE(reader.push_bytes(piece).ok());
                for (auto p = reader.poll_packet(); p.ok() && *p; p = reader.poll_packet()) ++packets;
            });
        }
        EXPECT_EQ(packets, blocks * 255);
        // The input held, the reader's own fixed state and one block: never a packet per frame.
        const std::size_t held = chunk == testing::kWhole ? stream.size() : chunk;
        EXPECT_LE(g_peak.load() - before, 2 * held + (16 << 10)) << "input " << stream.size() << " bytes";
        EXPECT_EQ(g_live.load(), before);
        // Recorded last: the record itself allocates.
        RecordProperty("peak_allocated_bytes_" + std::to_string(chunk), std::to_string(g_peak.load() - before));
        RecordProperty("file_bytes", std::to_string(stream.size()));
    }
}

}  // namespace
}  // namespace tavrinel::container::webm

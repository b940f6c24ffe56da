// The Direct3D 12 encoder's pure parts: GOP counters, the AV1 frame OBU with its leb128 size, and
// the checks on the resolved metadata before any bitstream byte is copied.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "codec/av1/obu.hpp"
#include "core/byte_reader.hpp"
#include "encoder/d3d12/encode_metadata.hpp"
#include "encoder/d3d12/gop_counter.hpp"

namespace tavrinel::encoder::d3d12 {
namespace {

// Pins the encoder's counters and byte-level helpers to exact expected values, mostly from tables
// of cases, without creating a device. The counters hold state, so the order of calls matters:
// each step() or next() moves to the following picture, and every GOP case builds its own counter.
// The leb128 test fixes the size coding that the frame OBU test then finds in front of its
// payload. The two metadata tests share one record builder and one case type, and compare optional
// ranges, so a refusal is checked as strictly as an accepted range.
TEST(D3d12GopCounter, PlacesIdrsAndNumbersFramesByPeriod) {
    struct Case {
        const char* name;
        std::uint32_t idr_period;
        std::uint32_t refresh_period;
        int frames;
        std::vector<int> idrs;                     // frame indices that are IDRs
        std::vector<std::uint32_t> frame_numbers;  // of the first frames
        std::vector<int> refresh_indices;          // -1: refresh inactive
    };
    // The per-frame lists cover only the start of a run, while the IDR list covers all of it. A
    // period of 0 behaves like 1, with every frame an IDR. With a refresh period of 4, the 40
    // frames pass index 30 without a second IDR, and frame i after the first has refresh index (i
    // - 1) % 4, so frame 5 is back at 0.
    const Case cases[] = {
        {"idr period 30", 30, 0, 61, {0, 30, 60}, {0, 1, 2, 3}, {-1, -1, -1, -1}},
        {"idr period 2", 2, 0, 5, {0, 2, 4}, {0, 1, 0, 1, 0}, {-1, -1, -1, -1, -1}},
        {"idr period 1", 1, 0, 4, {0, 1, 2, 3}, {0, 0, 0, 0}, {-1, -1, -1, -1}},
        {"idr period 0", 0, 0, 4, {0, 1, 2, 3}, {0, 0, 0, 0}, {-1, -1, -1, -1}},
        {"intra refresh 4", 30, 4, 40, {0}, {0, 1, 2, 3, 4, 5, 6}, {-1, 0, 1, 2, 3, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3d12GopCounter counter(c.idr_period, c.refresh_period);
        std::vector<int> idrs;
        for (int i = 0; i < c.frames; ++i) {
            const GopStep step = counter.step();
            // Collected over the whole run, so an unexpected IDR beyond the per-frame lists still
            // fails the comparison after the loop.
            if (step.idr) idrs.push_back(i);
            if (static_cast<std::size_t>(i) < c.frame_numbers.size()) {
                EXPECT_EQ(step.frame_number, c.frame_numbers[static_cast<std::size_t>(i)]) << "frame " << i;
            }
            if (static_cast<std::size_t>(i) < c.refresh_indices.size()) {
                const int want = c.refresh_indices[static_cast<std::size_t>(i)];
                EXPECT_EQ(step.intra_refresh, want >= 0) << "frame " << i;
                // The index is compared only while a refresh is active; on other frames its value
                // is left open.
                if (want >= 0) {
                    EXPECT_EQ(step.intra_refresh_index, static_cast<std::uint32_t>(want)) << "frame " << i;
                }
            }
            EXPECT_EQ(step.h264_poc(), 2 * step.frame_number);
        }
        EXPECT_EQ(idrs, c.idrs);
    }
}

TEST(D3d12GopCounter, H264PocRunsInEvenStepsBetweenIdrs) {
    D3d12GopCounter counter(30, 0);
    // Three whole GOPs, so the restart is seen twice: frame 29 has POC 58, frame 30 has 0 and
    // frame 31 has 2.
    for (int i = 0; i < 90; ++i) {
        const GopStep step = counter.step();
        EXPECT_EQ(step.h264_poc(), static_cast<std::uint32_t>(2 * (i % 30))) << "frame " << i;
    }
}

TEST(H264PictureNumbering, FrameNumRestartsAtIdrsGrowsAfterReferencesAndIdrPicIdsWrap) {
    H264PictureNumbering numbering(16);
    // All 20 pictures are references, so the number wraps once at 16: picture 15 has 15, picture
    // 16 has 0 and picture 19 has 3. The next picture therefore starts at 4.
    for (std::uint32_t i = 0; i < 20; ++i) EXPECT_EQ(numbering.next(i == 0, true).frame_num, i % 16) << i;
    // Non-reference pictures share the frame_num after the last reference picture.
    EXPECT_EQ(numbering.next(false, false).frame_num, 4u);
    EXPECT_EQ(numbering.next(false, false).frame_num, 4u);
    // A reference picture still takes 4 itself, because the pictures before it were not
    // references; only the picture after it moves on to 5.
    EXPECT_EQ(numbering.next(false, true).frame_num, 4u);
    EXPECT_EQ(numbering.next(false, true).frame_num, 5u);
    // The second IDR of this sequence: the first one, at the top of the loop above, had idr_pic_id
    // 0.
    const auto idr = numbering.next(true, true);
    EXPECT_EQ(idr.frame_num, 0u);
    EXPECT_EQ(idr.idr_pic_id, 1u);
    // A picture that is not an IDR reports 0, yet the count is kept: the first IDR of the loop
    // below must get 2.
    EXPECT_EQ(numbering.next(false, true).idr_pic_id, 0u);
    // IDRs in a row: each differs from the one before, within 0..65535.
    std::uint32_t previous = idr.idr_pic_id;
    // 70000 rounds are enough to pass the wrap: round i gives i + 2, so round 65533 reaches 65535
    // and round 65534 gives 0. ASSERT stops at the first mismatch instead of reporting thousands.
    for (int i = 0; i < 70000; ++i) {
        const auto n = numbering.next(true, true);
        ASSERT_EQ(n.frame_num, 0u);
        ASSERT_LE(n.idr_pic_id, 65535u);
        ASSERT_NE(n.idr_pic_id, previous) << i;
        ASSERT_EQ(n.idr_pic_id, (previous + 1) % 65536) << i;
        previous = n.idr_pic_id;
    }
}

TEST(Leb128, WritesTheShortestFormAndReadsBack) {
    struct Case {
        std::uint64_t value;
        std::vector<std::uint8_t> bytes;
    };
    // Each byte holds seven bits, lowest group first, with the top bit set when more follow. 312
    // is 2 * 128 + 56, so it becomes 0x38 | 0x80 = 0xB8, then 0x02. The values on both sides of
    // 128 and 16384 show where a byte is added, and 64 bits need ten bytes.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {312, {0xB8, 0x02}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {0xFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {std::numeric_limits<std::uint64_t>::max(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The byte already present must survive, which shows that the writer appends; the reader
        // below skips it.
        std::vector<std::uint8_t> out{0xAA};
        codec::av1::write_leb128(out, c.value);
        std::vector<std::uint8_t> want{0xAA};
        want.insert(want.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(out, want);
        if (c.bytes.size() <= 8) {  // what a reader takes
            ByteReader reader(std::span<const std::uint8_t>(out).subspan(1));
            const auto back = codec::av1::read_leb128(reader);
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(*back, c.value);
        }
    }
}

TEST(Av1FrameObu, WrapsHeaderAndTilesInOneSizedFrameObuThatTheReaderWalks) {
    const std::vector<std::uint8_t> prefix{0x12, 0x00};  // a temporal delimiter
    const std::vector<std::uint8_t> header(12, 0x5A);
    const std::vector<std::uint8_t> tiles(300, 0xC3);
    const auto obu = av1_frame_obu(prefix, header, tiles);
    // Two prefix bytes, one OBU header byte, two size bytes, then 12 header and 300 tile bytes.
    ASSERT_EQ(obu.size(), 2u + 1 + 2 + 312);
    // OBU type 6 (frame) shifted left by three, plus the has-size bit: 0x30 | 0x02.
    EXPECT_EQ(obu[2], 0x32);
    EXPECT_EQ(obu[3], 0xB8);
    EXPECT_EQ(obu[4], 0x02);
    EXPECT_EQ(std::vector<std::uint8_t>(obu.begin() + 5, obu.begin() + 17), header);
    EXPECT_EQ(std::vector<std::uint8_t>(obu.begin() + 17, obu.end()), tiles);
    // The size fields let the walk step from the empty delimiter to the frame; a wrong size would
    // break the count or the payload length.
    const auto obus = codec::av1::parse_obu_header(obu);
    ASSERT_TRUE(obus.ok());
    ASSERT_EQ(obus->size(), 2u);
    EXPECT_EQ((*obus)[1].kind, codec::av1::ObuKind::Frame);
    EXPECT_EQ((*obus)[1].payload.size(), 312u);
}

// Resolved metadata as a driver writes it: the output metadata record, then subregion records.
std::vector<std::uint8_t> metadata(std::uint64_t flags, std::uint64_t written, std::uint64_t subregions = 1,
                                   std::uint64_t size = 0, std::uint64_t start = 0, std::size_t length = 96) {
    std::vector<std::uint8_t> out(length, 0);
    auto put = [&](std::size_t at, std::uint64_t v) {
        // Little-endian, and clipped at the end of the buffer, so a short length yields a
        // truncated record instead of a write out of bounds.
        for (std::size_t i = 0; i < 8 && at + i < out.size(); ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(kMetadataErrorFlags, flags);
    put(kMetadataWrittenBytes, written);
    put(kMetadataSubregionCount, subregions);
    put(kMetadataFirstSubregionSize, size);
    put(kMetadataFirstSubregionStart, start);
    return out;
}

// Metadata, the start offset and the buffer size, and the bytes the read-back may take.
struct MetadataCase {
    const char* name;
    std::vector<std::uint8_t> meta;
    std::uint64_t start;
    std::uint64_t buffer;
    std::optional<BitstreamRange> want;
};

TEST(ResolvedMetadata, H26xBytesAreTakenOnlyWithoutErrorAndInsideTheBuffer) {
    // Added to the start offset 16, this wraps to 15, which would look like an end inside the
    // 4096-byte buffer if only the sum were compared.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const MetadataCase cases[] = {
        {"written bytes", metadata(0, 500), 0, 4096, BitstreamRange{0, 500}},
        {"exactly to the end", metadata(0, 96), 4000, 4096, BitstreamRange{4000, 96}},
        {"error flag", metadata(0x1, 500), 0, 4096, std::nullopt},
        {"codec picture control unsupported flag", metadata(0x4, 500), 0, 4096, std::nullopt},
        {"nothing written", metadata(0, 0), 0, 4096, std::nullopt},
        {"one byte past the end", metadata(0, 97), 4000, 4096, std::nullopt},
        {"more than the buffer", metadata(0, 1u << 20), 0, 4096, std::nullopt},
        {"size that wraps the offset", metadata(0, kMax), 16, 4096, std::nullopt},
        {"start past the end", metadata(0, 1), 5000, 4096, std::nullopt},
        {"metadata cut short", metadata(0, 500, 1, 0, 0, 60), 0, 4096, std::nullopt},
    };
    for (const MetadataCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(h26x_bitstream(c.meta, c.start, c.buffer), c.want);
    }
}

TEST(ResolvedMetadata, Av1TilesComeFromExactlyOneSubregionInsideTheBuffer) {
    // The subregion size includes the bytes before its start: 310 with a start of 10 leaves 300
    // tile bytes at offset 10. The frame's own offset is added on top, so 4000 + 100 passes 4096
    // and is refused. A size of 5 below a start of 10 must be refused too, since the unsigned
    // difference would wrap to a huge length.
    const MetadataCase cases[] = {
        {"one subregion", metadata(0, 300, 1, 310, 10), 0, 4096, BitstreamRange{10, 300}},
        {"after a start offset", metadata(0, 300, 1, 300, 0), 256, 4096, BitstreamRange{256, 300}},
        {"two subregions", metadata(0, 300, 2, 310, 10), 0, 4096, std::nullopt},
        {"no subregion", metadata(0, 300, 0, 310, 10), 0, 4096, std::nullopt},
        {"error flag", metadata(0x2, 300, 1, 310, 10), 0, 4096, std::nullopt},
        {"empty subregion", metadata(0, 0, 1, 10, 10), 0, 4096, std::nullopt},
        {"size below start", metadata(0, 0, 1, 5, 10), 0, 4096, std::nullopt},
        {"past the end", metadata(0, 0, 1, 4097, 0), 0, 4096, std::nullopt},
        {"past the end after the offset", metadata(0, 0, 1, 100, 0), 4000, 4096, std::nullopt},
        {"metadata without the subregion", metadata(0, 300, 1, 310, 10, 80), 0, 4096, std::nullopt},
    };
    for (const MetadataCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(av1_tile_bytes(c.meta, c.start, c.buffer), c.want);
    }
}

}  // namespace
}  // namespace tavrinel::encoder::d3d12

// The Ogg writer: one page per packet, its header fields and lacing.

#include "container/ogg/ogg_muxer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "container/ogg/ogg_page.hpp"
#include "core/byte_reader.hpp"
#include "support/oggwav_test_support.hpp"

namespace tavrinel::container::ogg {
namespace {

using tavrinel::testing::oggwav::hex;

// The payload counts up from 7 and wraps after 255, so a page that shifts or drops bytes no longer
// matches. An end of stream is requested through `discard`, which the header tests below expect
// back as bit 0x04.
MediaPacket packet_of_size(std::size_t size, std::int64_t pts = 0, std::int64_t duration = 0,
                           bool end_of_stream = false) {
    std::vector<std::uint8_t> payload(size);
    std::iota(payload.begin(), payload.end(), std::uint8_t{7});
    MediaPacket packet;
    packet.payload = Bytes::adopt(std::move(payload));
    packet.pts = pts;
    packet.duration = duration;
    packet.discard = end_of_stream;
    return packet;
}

// The muxer is new on each call, so the page is a first page with sequence number 0. The default
// serial has four different bytes, which makes a wrong byte order visible: 0x01020304 must come
// out as 04 03 02 01.
std::vector<std::uint8_t> one_page(const MediaPacket& packet, std::uint32_t serial = 0x01020304) {
    OggMuxer muxer(serial);
    EXPECT_TRUE(muxer.write_packet(packet).ok());
    return muxer.take_bytes();
}

TEST(OggMuxer, WritesTheHeaderOfTheFirstPage) {
    const auto page = one_page(packet_of_size(3, 1000, 960));
    // 27 header bytes, one lacing value and 3 payload bytes.
    ASSERT_EQ(page.size(), 31u);
    // "OggS", version 0, BOS, granule 1960, serial, sequence 0, (CRC), 1 segment of 3, the data.
    EXPECT_EQ(hex(std::span(page).first(22)),
              "4F 67 67 53 00 02 A8 07 00 00 00 00 00 00 04 03 02 01 00 00 00 00");
    // Bytes 22 to 25 hold the CRC and are left out of both comparisons. The granule above is 1000
    // + 960 = 1960 = 0x7A8, stored low byte first as A8 07.
    EXPECT_EQ(hex(std::span(page).subspan(26)), "01 03 07 08 09");
}

TEST(OggMuxer, LacesEachPacketIntoOnePage) {
    struct Case {
        std::size_t size;
        std::size_t segments;
        std::uint8_t last_lacing;
    };
    // A packet takes size / 255 lacing values of 255 and then one of size % 255, even when that is
    // 0: without the closing 0, a 255-byte packet would read as continued on the next page. 65024
    // = 254 * 255 + 254 fills all 255 segments and is the largest packet that fits.
    const Case cases[] = {
        {0, 1, 0}, {1, 1, 1}, {254, 1, 254}, {255, 2, 0}, {510, 3, 0}, {65024, 255, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto packet = packet_of_size(c.size);
        const auto page = one_page(packet);
        ASSERT_EQ(page.size(), kPageHeaderSize + c.segments + c.size);
        EXPECT_EQ(page[kSegmentCountOffset], c.segments);
        for (std::size_t i = 0; i + 1 < c.segments; ++i) EXPECT_EQ(page[kPageHeaderSize + i], 255);
        EXPECT_EQ(page[kPageHeaderSize + c.segments - 1], c.last_lacing);
        EXPECT_TRUE(std::ranges::equal(std::span(page).subspan(kPageHeaderSize + c.segments),
                                       packet.payload.span()));
    }
}

TEST(OggMuxer, RefusesAPacketTooLargeForOnePageAndWritesNothing) {
    OggMuxer muxer(9);
    // 65025 = 255 * 255 would need 255 full segments plus the closing 0. That makes 256 lacing
    // values, one more than the one-byte segment count can state.
    const auto refused = muxer.write_packet(packet_of_size(65025));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), OggError::packet_too_large(65025));
    EXPECT_TRUE(muxer.take_bytes().empty());

    // The refusal used up neither the first page nor a sequence number.
    ASSERT_TRUE(muxer.write_packet(packet_of_size(1)).ok());
    const auto page = muxer.take_bytes();
    EXPECT_EQ(page[kHeaderTypeOffset], kBeginningOfStream);
    EXPECT_EQ(load_le(page, kSequenceOffset, 4), 0u);
}

TEST(OggMuxer, MarksTheFirstPageAndTheEndOfStreamPages) {
    struct Case {
        const char* name;
        std::vector<bool> end_of_stream;  // per packet
        std::vector<std::uint8_t> header_types;
    };
    // The first page carries 0x02 and an end of stream adds 0x04, so a lone final packet gives
    // 0x06. Writing after an end of stream still works and does not start a new stream: the next
    // page has type 0x00 and the sequence runs on.
    const Case cases[] = {
        {"plain stream", {false, false, true}, {0x02, 0x00, 0x04}},
        {"a single packet that ends the stream", {true}, {0x06}},
        {"packets after an end of stream", {false, true, false}, {0x02, 0x04, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OggMuxer muxer(1);
        for (const bool eos : c.end_of_stream) {
            ASSERT_TRUE(muxer.write_packet(packet_of_size(10, 0, 0, eos)).ok());
        }
        const auto bytes = muxer.take_bytes();
        for (std::size_t i = 0; i < c.header_types.size(); ++i) {
            // Each packet here has 10 bytes and one lacing value, so the pages are 38 bytes long
            // and page i starts at i * 38.
            const std::size_t page_at = i * (kPageHeaderSize + 1 + 10);
            EXPECT_EQ(bytes[page_at + kHeaderTypeOffset], c.header_types[i]) << "page " << i;
            EXPECT_EQ(load_le(bytes, page_at + kSequenceOffset, 4), i);
        }
    }
}

TEST(OggMuxer, GranulePositionIsThePacketsEndTime) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::int64_t pts;
        std::int64_t duration;
        const char* granule;  // the 8 bytes as written
    };
    // The granule is pts plus duration, low byte first: 4800 + 960 = 5760 = 0x1680 gives 80 16.
    // The last case would overflow and has to stop at the largest 64-bit value, since a wrapped
    // sum would turn into a negative position.
    const Case cases[] = {
        {"header packet at 0", 0, 0, "00 00 00 00 00 00 00 00"},
        {"pts -1 without duration", -1, 0, "FF FF FF FF FF FF FF FF"},
        {"20 ms packet", 4800, 960, "80 16 00 00 00 00 00 00"},
        {"negative duration counts as 0", 5, -3, "05 00 00 00 00 00 00 00"},
        {"end saturates", kMax - 1, 960, "FF FF FF FF FF FF FF 7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = one_page(packet_of_size(1, c.pts, c.duration));
        EXPECT_EQ(hex(std::span(page).subspan(kGranuleOffset, 8)), c.granule);
    }
}

TEST(OggMuxer, HandsOutEveryPageWrittenSinceTheLastCollection) {
    OggMuxer muxer(1);
    ASSERT_TRUE(muxer.write_packet(packet_of_size(2)).ok());
    ASSERT_TRUE(muxer.write_packet(packet_of_size(3)).ok());
    EXPECT_EQ(muxer.take_bytes().size(), (kPageHeaderSize + 1 + 2) + (kPageHeaderSize + 1 + 3));
    // Collecting empties the muxer's output but keeps its stream state, so the page written next
    // has sequence number 2 and not 0.
    EXPECT_TRUE(muxer.take_bytes().empty());
    ASSERT_TRUE(muxer.write_packet(packet_of_size(0)).ok());
    const auto page = muxer.take_bytes();
    EXPECT_EQ(page.size(), 28u);
    EXPECT_EQ(load_le(page, kSequenceOffset, 4), 2u);
}

}  // namespace
}  // namespace tavrinel::container::ogg

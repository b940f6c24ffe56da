// The Ogg page reader: pages to packets, continuation over pages, and the malformed pages it
// refuses.

#include "container/ogg/ogg_page_reader.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "container/ogg/ogg_muxer.hpp"
#include "container/ogg/ogg_page_builder.hpp"
#include "core/byte_reader.hpp"
#include "support/chunked_push.hpp"
#include "support/oggwav_test_support.hpp"

namespace tavrinel::container::ogg {

// It stands outside the unnamed namespace, next to the type it prints, where GoogleTest finds it
// by argument-dependent lookup.
void PrintTo(const OggPagePacket& p, std::ostream* os) {
    *os << "{" << p.data.size() << " bytes, granule " << p.granule_position << " serial "
        << p.serial << " packet " << p.index << " of " << p.count
        << (p.beginning_of_stream ? " BOS" : "") << (p.end_of_stream ? " EOS" : "") << "}";
}

namespace {

using tavrinel::testing::expect_chunking_invariant;
using tavrinel::testing::push_in_chunks;
using testing::append;
using testing::laced_page;
using testing::packets_page;

// What one run produced: the packets read before any failure, and the failure itself. Equality
// covers both, so two chunkings agree only if they also stop with the same error.
struct ReadOutcome {
    std::vector<OggPagePacket> packets;
    std::optional<OggError> error;

    friend bool operator==(const ReadOutcome&, const ReadOutcome&) = default;
};

void PrintTo(const ReadOutcome& outcome, std::ostream* os) {
    *os << outcome.packets.size() << " packets"
        << (outcome.error ? ", then " + outcome.error->message() : std::string());
}

// A page reader over its own input, reading every page a push completes until it fails; nothing
// is read after a failure.
class Pages {
public:
    // A push may complete several pages or none. The loop reads on while read_page returns true,
    // and stops at false, which means more bytes are needed, or at an error. After an error, later
    // pushes still add to the input but the reader is not called again.
    void push(std::span<const std::uint8_t> bytes) {
        EXPECT_TRUE(input_.append(bytes));
        while (!outcome_.error) {
            const auto read = reader_.read_page(input_, outcome_.packets);
            if (!read) outcome_.error = read.error();
            if (!read || !read.value()) return;
        }
    }
    const ReadOutcome& outcome() const { return outcome_; }

private:
    PushBuffer input_{std::size_t{64} << 20};
    OggPageReader reader_;
    ReadOutcome outcome_;
};

// Each run gets a new reader and buffer, so a pending packet or an error cannot leak from one
// chunk size into the next.
ReadOutcome read_in_chunks(std::span<const std::uint8_t> input, std::size_t chunk) {
    Pages pages;
    push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) { pages.push(piece); });
    return pages.outcome();
}

// How the bytes are split over pushes must not change the packets or the error. The tests check
// the one outcome the chunkings agree on.
ReadOutcome read_all_chunkings(std::span<const std::uint8_t> input) {
    return expect_chunking_invariant(
        [&](std::size_t chunk) { return read_in_chunks(input, chunk); });
}

// The payload repeats the low byte of its size. No duration is set, and the round trip below
// expects the granule position to equal the pts.
MediaPacket media_packet(std::size_t size, std::int64_t pts, bool end_of_stream = false) {
    MediaPacket packet;
    packet.payload = Bytes::adopt(std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(size)));
    packet.pts = pts;
    packet.discard = end_of_stream;
    return packet;
}

TEST(OggPageReader, ReadsBackWhatTheWriterWrote) {
    OggMuxer muxer(77);
    // The sizes cover an empty packet, one that needs a closing 0 lacing value, and the largest
    // that fits one page. The pts of -1 checks that such a granule position comes back unchanged
    // with its packet.
    const MediaPacket written[] = {media_packet(19, 0), media_packet(0, 5), media_packet(255, 10),
                                   media_packet(65024, -1), media_packet(3, 20, true)};
    for (const auto& packet : written) ASSERT_TRUE(muxer.write_packet(packet).ok());
    const auto bytes = muxer.take_bytes();

    const auto outcome = read_all_chunkings(bytes);
    EXPECT_FALSE(outcome.error.has_value());
    ASSERT_EQ(outcome.packets.size(), std::size(written));
    for (std::size_t i = 0; i < std::size(written); ++i) {
        SCOPED_TRACE(i);
        const OggPagePacket& read = outcome.packets[i];
        EXPECT_EQ(read.data, written[i].payload);
        EXPECT_EQ(read.granule_position, written[i].pts);
        EXPECT_EQ(read.serial, 77u);
        // The writer puts one packet on each page, so each is number 0 of 1.
        EXPECT_EQ(read.index, 0u);
        EXPECT_EQ(read.count, 1u);
        EXPECT_EQ(read.beginning_of_stream, i == 0);
        EXPECT_EQ(read.end_of_stream, i + 1 == std::size(written));
    }
}

TEST(OggPageReader, JoinsAPacketContinuedOverThreePages) {
    std::vector<std::uint8_t> input;
    // A last lacing value of 255 leaves the packet open. The fill values carry the count across
    // pages: the second page starts at 255, and the third at 510 % 256 = 254. Its lacing value 10
    // ends the packet at 255 + 255 + 10 = 520 bytes, and the 4 is a second packet.
    append(input, laced_page(kBeginningOfStream, -1, {255}, 0));
    append(input, laced_page(kContinuedPacket, -1, {255}, 255));
    append(input, laced_page(kContinuedPacket, 960, {10, 4}, 254));

    const auto outcome = read_all_chunkings(input);
    EXPECT_FALSE(outcome.error.has_value());
    ASSERT_EQ(outcome.packets.size(), 2u);
    const OggPagePacket& joined = outcome.packets[0];
    ASSERT_EQ(joined.data.size(), 520u);
    for (std::size_t i = 0; i < 520; ++i) ASSERT_EQ(joined.data[i], static_cast<std::uint8_t>(i));
    // Position, index and count come from the page the packet ends on. The -1 of the earlier pages
    // is gone, and the count of 2 takes in the short packet after it.
    EXPECT_EQ(joined.granule_position, 960);
    EXPECT_EQ(joined.index, 0u);
    EXPECT_EQ(joined.count, 2u);
    EXPECT_FALSE(joined.beginning_of_stream);  // the bits of the page it ended on
    EXPECT_EQ(outcome.packets[1].data.size(), 4u);
    EXPECT_EQ(outcome.packets[1].index, 1u);
}

TEST(OggPageReader, FailsAtAMalformedPage) {
    const auto good = packets_page({{1, 2, 3}}, 100);
    // This page completes no packet. It leaves 255 bytes pending, which a following page without
    // the continued flag contradicts.
    const auto unfinished = laced_page(0, 0, {255});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> before;  // read fine
        std::vector<std::uint8_t> bad;
        OggError error;
    };
    auto altered_crc = packets_page({{4, 5}}, 200);
    // Only the stored CRC changes, not the data it covers. The reader therefore finds the altered
    // value as the claimed one and computes the original, which differs in the lowest bit because
    // the field is stored low byte first.
    altered_crc[kCrcOffset] ^= 0x01;
    const auto claimed = static_cast<std::uint32_t>(load_le(altered_crc, kCrcOffset, 4));
    // These two copies keep the CRC of the good page, which no longer fits them. The errors
    // expected below are still about the pattern and the version, so the reader has to check both
    // before the CRC.
    auto no_capture = good;
    no_capture[3] = 's';
    auto version_1 = good;
    version_1[kVersionOffset] = 1;
    const Case cases[] = {
        {"CRC byte altered", good, altered_crc, OggError::crc_mismatch(claimed, claimed ^ 0x01)},
        {"no capture pattern", good, no_capture, OggError::bad_capture_pattern()},
        {"version 1", good, version_1, OggError::unsupported_version(1)},
        {"continued page with nothing pending", good, laced_page(kContinuedPacket, 0, {3}),
         OggError::continuation_mismatch(true)},
        {"fresh page while a packet is pending", unfinished, good,
         OggError::continuation_mismatch(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> input = c.before;
        append(input, c.bad);
        append(input, good);  // never read: nothing is read after a failure
        const auto outcome = read_all_chunkings(input);
        // A good page before the bad one yields its packet, and that packet is kept when the next
        // page fails. The unfinished page yields none.
        EXPECT_EQ(outcome.packets.size(), c.before == good ? 1u : 0u);
        EXPECT_EQ(outcome.error, c.error);
    }
}

TEST(OggPageReader, HoldsAContinuedPacketUpToItsLimit) {
    // Full pages of 255 segments of 255 bytes, each continuing the packet, then a page that ends
    // it at exactly the limit or one byte past it.
    const auto full_page = [](std::uint8_t header_type) {
        // The parentheses matter: they give 255 values of 255, where braces would give a list of
        // just two.
        return laced_page(header_type, 0, std::vector<std::uint8_t>(255, 255));
    };
    // With a limit of 16777216 bytes this is 258 pages, which hold 258 * 65025 = 16776450 bytes
    // and leave 766.
    const std::size_t full_pages = kMaxJoinedPacketSize / (255 * 255);
    const std::size_t rest = kMaxJoinedPacketSize - full_pages * 255 * 255;  // 766
    ASSERT_EQ(rest, 766u);
    for (const std::uint8_t last : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(last == 1 ? "at the limit" : "one byte past it");
        Pages pages;
        pages.push(full_page(0));
        const auto continued = full_page(kContinuedPacket);
        // The count starts at 1 because the opening page, which must not carry the continued flag,
        // has already been pushed.
        for (std::size_t i = 1; i < full_pages; ++i) pages.push(continued);
        // 3 * 255 + 1 = 766 lands exactly on the limit, and a last value of 2 goes one byte over.
        // The limit is thus inclusive, and a packet that passes it is reported as an error and not
        // handed out shortened.
        pages.push(laced_page(kContinuedPacket, 0, {255, 255, 255, last}));
        const auto& outcome = pages.outcome();
        if (last == 1) {
            ASSERT_EQ(outcome.packets.size(), 1u);
            EXPECT_EQ(outcome.packets[0].data.size(), kMaxJoinedPacketSize);
            EXPECT_FALSE(outcome.error.has_value());
        } else {
            EXPECT_TRUE(outcome.packets.empty());
            EXPECT_EQ(outcome.error, OggError::joined_packet_too_large(kMaxJoinedPacketSize));
        }
    }
}

TEST(OggPageReader, ReportsTheCountAndOrderOfPacketsEndingOnAPage) {
    std::vector<std::uint8_t> input;
    // The lacing is 1, 0, 2. The 0 is a packet of its own without data, so it must be counted and
    // must keep its place between the other two. The flags belong to the page, so all three
    // packets show both.
    append(input, packets_page({{1}, {}, {2, 2}}, 5, kBeginningOfStream | kEndOfStream, 3));
    append(input, laced_page(0, -1, {}, 0, 3));  // a page without packets
    const auto outcome = read_all_chunkings(input);
    ASSERT_EQ(outcome.packets.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(outcome.packets[i].index, i);
        EXPECT_EQ(outcome.packets[i].count, 3u);
        EXPECT_TRUE(outcome.packets[i].beginning_of_stream);
        EXPECT_TRUE(outcome.packets[i].end_of_stream);
    }
    EXPECT_EQ(outcome.packets[1].data.size(), 0u);
}

TEST(OggPageReaderError, TextOfTheJoinedPacketLimit) {
    // The size is written out here, so the text is checked apart from the reader's own limit.
    EXPECT_EQ(
        OggError::joined_packet_too_large(16777216).message(),
        "Ogg packet continued over pages grows past 16777216 bytes, more than the reader holds");
}

}  // namespace
}  // namespace tavrinel::container::ogg

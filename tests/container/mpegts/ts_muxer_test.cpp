// The transport stream writer, byte for byte: tables, PES headers and timestamps, packetisation
// with its stuffing and random-access flag, continuity counters, and what creation refuses.

#include <gtest/gtest.h>

#include "container/mpegts/mpeg_crc32.hpp"
#include "container/mpegts/ts_muxer.hpp"
#include "ts_test_support.hpp"

namespace tavrinel::container::mpegts {
namespace {

using testing::hex;
using testing::hex_bytes;

// Creates a muxer for program 1. A refusal is recorded with EXPECT because gtest's ASSERT macros
// need a function returning void.
TsMuxer make_muxer(std::vector<TsStream> streams = {{0x100, TsStreamKind::H264}},
                   std::uint16_t pmt_pid = 0x1000) {
    auto muxer = TsMuxer::create(1, pmt_pid, streams);
    EXPECT_TRUE(muxer.ok());
    return std::move(muxer).value();
}

// Writes one access unit and returns just the bytes it produced. An absent dts becomes a false
// flag with 0 as filler, so the PES header then carries a PTS alone, 14 bytes in all instead of
// 19.
Bytes8 write(TsMuxer& muxer, std::uint16_t pid, std::size_t size, bool keyframe,
             std::optional<std::int64_t> dts = std::nullopt, std::int64_t pts = 3600) {
    Bytes8 out;
    EXPECT_TRUE(muxer
                    .write_access_unit(pid, access_unit(size), pts, dts.has_value(),
                                       dts.value_or(0), keyframe, out)
                    .ok());
    return out;
}

// The result is a view into the stream, so the buffer must outlive it and must not grow meanwhile.
std::span<const std::uint8_t> packet(const Bytes8& stream, std::size_t index) {
    return std::span<const std::uint8_t>(stream).subspan(index * kTsPacketSize, kTsPacketSize);
}

// This is the published check value of CRC-32/MPEG-2, which is not bit-reflected and has no final
// inversion. The CRC-32 of zlib gives another result for the same digits.
TEST(MpegCrc32, MatchesTheCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(mpeg_crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}),
              0x0376E6E7u);
}

TEST(TsMuxer, WritesThePatAndPmtInOneStuffedPacketEach) {
    TsMuxer muxer = make_muxer({{0x100, TsStreamKind::H264}, {0x101, TsStreamKind::AacAdts}});
    Bytes8 out;
    muxer.write_pat_pmt(out);
    ASSERT_EQ(out.size(), 2 * kTsPacketSize);

    const auto pat = packet(out, 0);
    // Header, then an adaptation field of stuffing fills the packet up to the section.
    EXPECT_EQ(hex(pat.first(6)), "47 40 00 30 A6 00");
    // The pointer_field and the 16-byte section take 17 of the 184 bytes behind the header. The
    // adaptation field gets the other 167: a length byte of 166 (0xA6), a flags byte and 165 bytes
    // of 0xFF.
    EXPECT_EQ(hex(pat.subspan(4 + 167)), "00 00 B0 0D 00 01 C1 00 00 00 01 F0 00 2A B1 04 B2");
    EXPECT_EQ(pat[6], 0xFF);

    const auto pmt = packet(out, 1);
    const Bytes8 section = build_pmt_section(
        1, std::vector<TsStream>{{0x100, TsStreamKind::H264}, {0x101, TsStreamKind::AacAdts}});
    // The section_length 0x17 is 23: 9 fixed bytes, 5 for each of the two streams and 4 of CRC.
    // With the 3 bytes before it the section has 26, so these 22 are all but the CRC. The PCR PID
    // field holds 0x1FFF, which means that the program has no PCR.
    EXPECT_EQ(hex(std::span(section).first(22)),
              "02 B0 17 00 01 C1 00 00 FF FF F0 00 1B E1 00 F0 00 0F E1 01 F0 00");
    EXPECT_EQ(hex(pmt.first(4)), "47 50 00 30");
    EXPECT_EQ(hex(pmt.subspan(kTsPacketSize - section.size() - 1)), "00 " + hex(section));
    const std::size_t crc_at = section.size() - 4;
    // The CRC covers the section from its table_id up to the CRC itself, which is stored most
    // significant byte first.
    EXPECT_EQ(mpeg_crc32(std::span(section).first(crc_at)),
              std::uint32_t{section[crc_at]} << 24 | std::uint32_t{section[crc_at + 1]} << 16 |
                  std::uint32_t{section[crc_at + 2]} << 8 | section[crc_at + 3]);

    // The second pair carries continuity counter 1.
    Bytes8 again;
    // PAT and PMT are on different PIDs, each with its own counter, so both go from 0x30 to 0x31.
    muxer.write_pat_pmt(again);
    EXPECT_EQ(again[3], 0x31);
    EXPECT_EQ(again[kTsPacketSize + 3], 0x31);
}

// The random-access flag costs the first packet a 2-byte adaptation field, which leaves 182 bytes:
// the 14-byte PES header and 168 of the access unit. The remaining 14 bytes go into the second
// packet behind an adaptation field of 170, whose length byte is therefore 169 (0xA9).
TEST(TsMuxer, KeyframeOf182BytesSetsRandomAccessAndStuffsTheLastPacket) {
    TsMuxer muxer = make_muxer();
    const Bytes8 out = write(muxer, 0x100, 182, true);  // PES of 196 bytes
    ASSERT_EQ(out.size(), 2 * kTsPacketSize);
    const auto first = packet(out, 0);
    EXPECT_EQ(hex(first.first(6)), "47 41 00 30 01 40");
    // PES_packet_length 0xBE is 190: the 182 payload bytes plus the 8 header bytes after the
    // field. The last two PTS bytes hold the low 15 bits and a marker bit, 3600 * 2 + 1 = 0x1C21.
    EXPECT_EQ(hex(first.subspan(6, 14)), "00 00 01 E0 00 BE 80 80 05 21 00 01 1C 21");  // pts 3600
    const auto second = packet(out, 1);
    EXPECT_EQ(hex(second.first(6)), "47 01 00 31 A9 00");
    EXPECT_EQ(std::count(second.begin() + 6, second.begin() + 6 + 168, 0xFF), 168);
    EXPECT_EQ(hex(second.subspan(174)),
              hex(std::span<const std::uint8_t>(access_unit(182)).subspan(168)));
}

// The PES packet is 14 bytes longer than the access unit, and whatever it lacks to 184 becomes the
// adaptation field. One spare byte can hold only a length of 0, two hold length 1 and empty flags,
// and the 170 spare bytes of the empty unit need 0xFF stuffing as well.
TEST(TsMuxer, FillsOrStuffsTheLastPacketOfANonKeyframe) {
    struct Case {
        const char* name;
        std::size_t access_unit;
        const char* header;  // the first bytes of the packet
    };
    const Case cases[] = {
        {"PES of 184 bytes fills one packet", 170, "47 41 00 10 00 00 01 E0"},
        {"PES of 183 bytes has an adaptation field of its length byte", 169,
         "47 41 00 30 00 00 00 01"},
        {"PES of 182 bytes has a flags byte", 168, "47 41 00 30 01 00 00 00"},
        {"empty access unit is one stuffed packet", 0, "47 41 00 30 A9 00 FF FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TsMuxer muxer = make_muxer();
        const Bytes8 out = write(muxer, 0x100, c.access_unit, false);
        ASSERT_EQ(out.size(), kTsPacketSize);
        EXPECT_EQ(hex(std::span(out).first(8)), c.header);
    }
}

// With a DTS, 13 header bytes count towards the 16-bit length: 65,522 + 13 is 65,535 and just
// fits, one byte more does not. The write still succeeds then, with 0 in the field, which the
// standard allows for video.
TEST(TsMuxer, PesPacketLengthIsZeroWhenTooLongForItsField) {
    TsMuxer muxer = make_muxer();
    const Bytes8 fits = write(muxer, 0x100, 65'522, false, 0);
    EXPECT_EQ(hex(std::span(fits).subspan(4, 9)), "00 00 01 E0 FF FF 80 C0 0A");
    const Bytes8 spills = write(muxer, 0x100, 65'523, false, 0);
    EXPECT_EQ(hex(std::span(spills).subspan(4, 9)), "00 00 01 E0 00 00 80 C0 0A");
}

// Timestamps have 33 bits, so -1 becomes all ones and 2^33 becomes 0. The upper four bits of the
// first byte are 2 for a lone PTS, 3 for a PTS followed by a DTS, and 1 for that DTS.
TEST(TsMuxer, WritesPtsAndDtsWithTheirPrefixesModulo33Bits) {
    struct Case {
        std::int64_t pts;
        std::optional<std::int64_t> dts;
        const char* timestamps;
    };
    const Case cases[] = {
        {-1, std::nullopt, "2F FF FF FF FF"},
        {std::int64_t{1} << 33, std::nullopt, "21 00 01 00 01"},
        {0x1'2345'6789, 0x0'0000'0001, "39 8D 15 CF 13 11 00 01 00 03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timestamps);
        TsMuxer muxer = make_muxer();
        const Bytes8 out = write(muxer, 0x100, 4, false, c.dts, c.pts);
        const std::size_t size = c.dts ? 10 : 5;
        // Stuffing goes in front of the payload, so the PES packet ends where the TS packet ends
        // and its start is found by counting back: 4 payload bytes, the timestamps and 9 fixed
        // header bytes.
        const auto pes = std::span<const std::uint8_t>(out).subspan(kTsPacketSize - 4 - 9 - size);
        EXPECT_EQ(pes[7], c.dts ? 0xC0 : 0x80);  // PTS_DTS_flags
        EXPECT_EQ(hex(pes.subspan(9, size)), c.timestamps);
        // The cast to unsigned wraps a negative pts modulo 2^64, so the mask then gives its value
        // modulo 2^33.
        const std::uint64_t expected = static_cast<std::uint64_t>(c.pts) & kTimestampMask;
        EXPECT_EQ(parse_pes_timestamp(pes.subspan<9, 5>()), expected);
    }
}

TEST(TsMuxer, CountsPacketsPerPidModulo16AndAudioUsesStreamIdC0) {
    TsMuxer muxer = make_muxer({{0x100, TsStreamKind::H264}, {0x101, TsStreamKind::Mp3}});
    // 2,944 bytes plus the 14-byte header overflow 16 packets of 184 by 14 bytes. The 17th packet
    // is there to show the counter going from 15 back to 0.
    const Bytes8 video = write(muxer, 0x100, 184 * 16, false);  // 17 packets
    ASSERT_EQ(video.size(), 17 * kTsPacketSize);
    for (std::size_t i = 0; i < 17; ++i) EXPECT_EQ(video[i * kTsPacketSize + 3] & 0x0F, i % 16);
    const Bytes8 audio = write(muxer, 0x101, 10, true);
    EXPECT_EQ(audio[3] & 0x0F, 0);  // a counter of its own
    // The 14-byte header and 10 payload bytes are the last 24 of the packet.
    EXPECT_EQ(hex(std::span(audio).subspan(kTsPacketSize - 24, 4)), "00 00 01 C0");
}

// A refusal must leave no trace: nothing is appended to the output, and the next valid write on
// 0x100 still starts at counter 0.
TEST(TsMuxer, UnregisteredPidWritesNothingAndKeepsTheCounters) {
    TsMuxer muxer = make_muxer();
    Bytes8 out;
    const auto refused = muxer.write_access_unit(0x101, access_unit(10), 0, false, 0, false, out);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), TsError::unregistered_pid(0x101));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(write(muxer, 0x100, 10, false)[3] & 0x0F, 0);
}

TEST(TsMuxer, CreationRefusesPidsOutOfRangeSharedPidsAndOversizedTables) {
    // PIDs run upwards from 0x100, so even 202 of them stay clear of the PMT PID 0x1000 and only
    // the table size can cause a refusal. A section takes 16 bytes plus 5 per stream: 1,021 for
    // 201 streams, but 1,026 for 202, over the limit of 1,024.
    const auto many = [](std::size_t n) {
        std::vector<TsStream> streams;
        for (std::size_t i = 0; i < n; ++i)
            streams.push_back({static_cast<std::uint16_t>(0x100 + i), TsStreamKind::H264});
        return streams;
    };
    struct Case {
        const char* name;
        std::uint16_t pmt_pid;
        std::vector<TsStream> streams;
        // Empty when creation must succeed. Where a row breaks the rule twice, as with PMT PID
        // 0x2000 and stream PID 1, this names the PID that is checked first.
        std::optional<TsError> error;
    };
    const Case cases[] = {
        {"no stream", 0x1000, {}, std::nullopt},
        {"PMT PID 0x1FFF", 0x1FFF, {{0x100, TsStreamKind::H264}}, std::nullopt},
        {"PMT PID 1 (the CAT)", 1, {}, TsError::pid_out_of_range(1)},
        {"PMT PID 0 (the PAT)", 0, {}, TsError::pid_out_of_range(0)},
        {"PMT PID before stream PIDs",
         0x2000,
         {{1, TsStreamKind::H264}},
         TsError::pid_out_of_range(0x2000)},
        {"stream PID 0x2000",
         0x1000,
         {{0x100, TsStreamKind::H264}, {0x2000, TsStreamKind::Mp3}},
         TsError::pid_out_of_range(0x2000)},
        {"201 streams fit one PMT section", 0x1000, many(201), std::nullopt},
        {"202 streams do not", 0x1000, many(202), TsError::too_many_streams(202)},
        {"two streams on one PID",
         0x1000,
         {{0x100, TsStreamKind::H264}, {0x100, TsStreamKind::AacAdts}},
         TsError::duplicate_pid(0x100)},
        {"a stream on the PMT PID",
         0x1000,
         {{0x1000, TsStreamKind::H264}},
         TsError::duplicate_pid(0x1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = TsMuxer::create(1, c.pmt_pid, c.streams);
        // Must stop the test on a mismatch, because error() below is meant for a failed result.
        ASSERT_EQ(made.ok(), !c.error.has_value());
        if (c.error) {
            EXPECT_EQ(made.error(), *c.error);
        }
    }
}

TEST(TsMuxer, APmtOfManyStreamsSpansPacketsAndReadsBack) {
    std::vector<TsStream> streams;
    for (std::uint16_t i = 0; i < 201; ++i) {
        streams.push_back({static_cast<std::uint16_t>(0x100 + i),
                           i % 2 == 0 ? TsStreamKind::Hevc : TsStreamKind::AacAdts});
    }
    TsMuxer muxer = make_muxer(streams);
    Bytes8 out;
    muxer.write_pat_pmt(out);
    // With the pointer_field the PMT takes 1,022 bytes, more than the 920 that five packets carry,
    // so it needs six after the single PAT packet.
    EXPECT_EQ(out.size(),
              (1 + 6) * kTsPacketSize);  // a section of 1,021 bytes after its pointer_field
    append(out, write(muxer, 0x100 + 200, 50, true));
    const TsReadout read = read_ts(out);
    // Compares order, PIDs and kinds, so an entry lost or shifted where the section crosses a
    // packet boundary would show.
    EXPECT_EQ(read.streams, streams);
    EXPECT_TRUE(read.errors.empty());
    ASSERT_EQ(read.finished.size(), 1u);
    EXPECT_EQ(read.finished[0].pid, 0x100 + 200);
}

}  // namespace
}  // namespace tavrinel::container::mpegts

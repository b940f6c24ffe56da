// The transport stream reader on small hand-made and writer-made streams. Every input is read in
// chunks of 1, 3, 188 and 4096 bytes and whole, and must give the same packets and errors.

#include <gtest/gtest.h>

#include "container/mpegts/ts_demuxer.hpp"
#include "container/mpegts/ts_muxer.hpp"
#include "ts_test_support.hpp"

namespace tavrinel::container::mpegts {
namespace {

using Kind = TsError::Kind;
using testing::concat;
using testing::hex_bytes;

// The default program map: H.264 on 0x100 and ADTS AAC on 0x101. Tests that use it send their
// access units on these two PIDs.
const std::vector<PmtEntry> kVideoAndAudio = {{0x1B, 0x100, {}}, {0x0F, 0x101, {}}};

TEST(TsDemuxer, ReadsWhatTheWriterWrote) {
    auto made = TsMuxer::create(
        1, 0x1000,
        std::vector<TsStream>{{0x100, TsStreamKind::H264}, {0x101, TsStreamKind::AacAdts}});
    ASSERT_TRUE(made.ok());
    TsMuxer& muxer = made.value();
    Bytes8 in;
    muxer.write_pat_pmt(in);
    // The low byte of the PTS seeds the payload, which is why the expected packets below repeat it
    // as 7200 & 0xFF. An ASSERT in here leaves only the lambda, not the test.
    const auto au = [&](std::uint16_t pid, std::size_t size, std::int64_t pts,
                        std::optional<std::int64_t> dts, bool key) {
        ASSERT_TRUE(muxer
                        .write_access_unit(pid, access_unit(size, static_cast<std::uint8_t>(pts)),
                                           pts, dts.has_value(), dts.value_or(0), key, in)
                        .ok());
    };
    au(0x100, 900, 7200, 3600, true);
    au(0x101, 100, 3000, std::nullopt, true);
    // An empty access unit still starts a PES packet: it completes the 900-byte one before it and
    // later comes out itself with an empty payload.
    au(0x100, 0, 14400, 7200, false);
    muxer.write_pat_pmt(in);  // tables again, between access units
    // The largest value a 33-bit timestamp can hold; it must come back without wrapping or losing
    // its top bit.
    au(0x101, 184, (std::int64_t{1} << 33) - 1, std::nullopt, true);
    au(0x100, 30, 10800, 10800, false);

    const TsReadout read = read_ts(in);
    EXPECT_TRUE(read.errors.empty());
    EXPECT_EQ(read.streams,
              (std::vector<TsStream>{{0x100, TsStreamKind::H264}, {0x101, TsStreamKind::AacAdts}}));
    // A PES packet ends at the next unit start on its PID; the last of each at finish, by PID.
    EXPECT_EQ(read.packets, (std::vector<TsPesPacket>{
                                pes(0x100, 7200, 3600, true, access_unit(900, 7200 & 0xFF)),
                                pes(0x101, 3000, std::nullopt, true, access_unit(100, 3000 & 0xFF)),
                                pes(0x100, 14400, 7200, false, {}),
                            }));
    // The last unit on 0x101 was written before the last one on 0x100, yet comes second here,
    // since finish goes by PID and not by arrival.
    EXPECT_EQ(
        read.finished,
        (std::vector<TsPesPacket>{
            pes(0x100, 10800, 10800, false, access_unit(30, 10800 & 0xFF)),
            pes(0x101, (std::uint64_t{1} << 33) - 1, std::nullopt, true, access_unit(184, 0xFF)),
        }));
}

TEST(TsDemuxer, FollowsTheFirstProgramThatIsNotTheNetworkPid) {
    // Program number 0 announces the network PID, so 0x0010 is no PMT PID although it comes first.
    // Program 5 is then the first real one, and its map is expected on 0x0200.
    Bytes8 in = section_packets(0x0000, pat_section({{0, 0x0010}, {5, 0x0200}, {6, 0x0300}}));
    append(in, section_packets(0x0010, pmt_section(0, {{0x1B, 0x110, {}}})));
    append(in, section_packets(0x0300, pmt_section(6, {{0x1B, 0x130, {}}})));
    // The PMT PID may carry another program's map as well; only program 5's counts.
    append(in, section_packets(0x0200, pmt_section(5, {{0x24, 0x120, {}}})));
    append(in, section_packets(0x0200, pmt_section(9, {{0x1B, 0x190, {}}})));
    // Every PID named by one of the maps gets a PES packet, so following a wrong map would show up
    // as an extra or different packet and not only in the stream list.
    for (const std::uint16_t pid : std::initializer_list<std::uint16_t>{0x110, 0x120, 0x130, 0x190})
        append(in, pes_packets(pid, access_unit(5), 90));

    const TsReadout read = read_ts(in);
    EXPECT_TRUE(read.errors.empty());
    EXPECT_EQ(read.streams, (std::vector<TsStream>{{0x120, TsStreamKind::Hevc}}));
    ASSERT_EQ(read.finished.size(), 1u);
    EXPECT_EQ(read.finished[0].pid, 0x120);
}

TEST(TsDemuxer, PassesOverStreamTypesItDoesNotFollow) {
    // The descriptors differ in length (three, six and zero bytes), so the entries after them are
    // found only if each descriptor block is stepped over by its own length.
    Bytes8 in = tables({{0x06, 0x102, {0x6A, 0x01, 0x00}},  // AC-3 with its descriptor
                        {0x1B, 0x100, {}},
                        {0x81, 0x103, {}},
                        {0x03, 0x101, {0x0A, 0x04, 'e', 'n', 'g', 0x00}},
                        {0x24, 0x100, {}}});  // a PID listed again keeps its first entry
    // The unfollowed PIDs 0x102 and 0x103 carry data too; it must produce neither packets nor
    // errors.
    for (const std::uint16_t pid : std::initializer_list<std::uint16_t>{0x100, 0x101, 0x102, 0x103})
        append(in, pes_packets(pid, access_unit(3), pid));

    const TsReadout read = read_ts(in);
    EXPECT_TRUE(read.errors.empty());
    EXPECT_EQ(read.streams,
              (std::vector<TsStream>{{0x100, TsStreamKind::H264}, {0x101, TsStreamKind::Mp3}}));
    ASSERT_EQ(read.finished.size(), 2u);
    EXPECT_EQ(read.finished[0].pid, 0x100);
    EXPECT_EQ(read.finished[1].pid, 0x101);
}

TEST(TsDemuxer, ReadsSectionsAcrossPacketsAndAfterAPointerField) {
    const Bytes8 pat = pat_section({{1, 0x1000}});
    const std::span<const std::uint8_t> section(pat);
    // The PAT is cut after 6 bytes, inside its fixed fields, so not even those are complete in the
    // first packet. The 00 in front is the pointer_field, which only a packet with the unit start
    // flag (0x40) carries; the second packet continues the section directly.
    Bytes8 in = stuffed_packet(0x40, 0x00, 0, concat({hex_bytes("00"), section.first(6)}));
    append(in, stuffed_packet(0x00, 0x00, 1, section.subspan(6)));
    // pointer_field 3: the end of a section never seen, then the PMT.
    append(in, stuffed_packet(0x50, 0x00, 0,
                              concat({hex_bytes("03 AA BB CC"), pmt_section(1, kVideoAndAudio)})));
    // This packet is read only if both split or offset tables were understood, as 0x101 is known
    // from the PMT alone.
    append(in, pes_packets(0x101, access_unit(3), 90));

    const TsReadout read = read_ts(in);
    EXPECT_TRUE(read.errors.empty());
    EXPECT_EQ(read.streams.size(), 2u);
    EXPECT_EQ(read.finished.size(), 1u);
}

// Damage placed between the tables and the access units, reported once and passed over: the
// access units read as from the clean stream.
TEST(TsDemuxer, ReportsDamageOnceAndReadsOn) {
    Bytes8 bad_crc_pat = pat_section({{1, 0x1000}});
    bad_crc_pat.back() ^= 0x01;
    // The body stops after the version byte, so the section numbers are missing. The expected
    // error is BadSection, not CrcMismatch.
    Bytes8 short_pat = build_psi_section(kPatTableId, hex_bytes("00 01 C1"));
    // A section_length of 0 leaves no room even for the four CRC bytes.
    Bytes8 no_length = hex_bytes("02 B0 00");
    const Bytes8 pes_without_start =
        raw_packet(0x41, 0x00, 0x10, hex_bytes("00 00 02 E0 00 00 80 80 05"));
    // The header announces 5 bytes of PTS but only one, 21, follows. Stuffing makes the payload
    // end there, so no filler can pass for the missing bytes.
    const Bytes8 pts_past_end =
        stuffed_packet(0x41, 0x00, 1, hex_bytes("00 00 01 E0 00 00 80 80 05 21"));
    // No timestamp is flagged here, but the header length F0 claims 240 bytes where 5 follow.
    const Bytes8 header_past_end =
        stuffed_packet(0x41, 0x00, 1, hex_bytes("00 00 01 E0 00 00 80 00 F0 01 02 03 04 05"));
    struct Case {
        const char* name;
        Bytes8 damage;
        std::vector<Kind> errors;
    };
    // The adaptation lengths decide what payload is left: B7 is 183, which fills the packet (4 + 1
    // + 183 = 188), while B5 is 181 and leaves two bytes, too few for the pointer_field to point
    // into.
    const Case cases[] = {
        {"PAT CRC mismatch", section_packets(0x0000, bad_crc_pat), {Kind::CrcMismatch}},
        {"PMT on the PAT PID",
         section_packets(0x0000, pmt_section(1, {})),
         {Kind::UnexpectedTableId}},
        {"PAT too short for its fields", section_packets(0x0000, short_pat), {Kind::BadSection}},
        {"section_length 0", section_packets(0x1000, no_length), {Kind::BadSection}},
        {"unit start without payload",
         raw_packet(0x40, 0x00, 0x20, hex_bytes("B7 00")),
         {Kind::BadSection}},
        {"pointer_field past the payload",
         raw_packet(0x40, 0x00, 0x30, hex_bytes("B5 00 FF FF FF FF FF")),
         {Kind::BadSection}},
        {"bytes between packets, one a false sync byte",
         hex_bytes("00 47 12 34 FF"),
         {Kind::BadSyncByte}},
        {"PES without start code", pes_without_start, {Kind::BadPesStartCode}},
        {"PTS past the end", pts_past_end, {Kind::BadPesHeader}},
        {"header length past the end", header_past_end, {Kind::BadPesHeader}},
    };
    // The damage follows the 300-byte unit on 0x100. A damaged unit start on that PID still
    // completes this unit, and the next good start then has nothing to complete, so the packets
    // match the clean run in either case.
    const auto stream = [](const Bytes8& damage) {
        Bytes8 in = tables(kVideoAndAudio);
        append(in, pes_packets(0x100, access_unit(300), 1000, 900, true));
        append(in, damage);
        append(in, pes_packets(0x100, access_unit(20), 2000, std::nullopt, false, 3));
        append(in, pes_packets(0x101, access_unit(7), 1500));
        return in;
    };
    const TsReadout clean = read_ts(stream({}));
    // Pinning the counts first keeps the comparisons below from passing on two empty results.
    ASSERT_TRUE(clean.errors.empty());
    ASSERT_EQ(clean.packets.size(), 1u);
    ASSERT_EQ(clean.finished.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TsReadout damaged = read_ts(stream(c.damage));
        EXPECT_EQ(damaged.errors, c.errors);
        EXPECT_EQ(damaged.packets, clean.packets);
        EXPECT_EQ(damaged.finished, clean.finished);
        EXPECT_EQ(damaged.streams, clean.streams);
    }
}

TEST(TsDemuxer, ResynchronisesAfterAPacketCutShort) {
    Bytes8 in = tables(kVideoAndAudio);
    append(in, pes_packets(0x100, access_unit(300), 1000, 900, true));
    const Bytes8 null_packet = raw_packet(0x1F, 0xFF, 0x10);
    // With 100 of its 188 bytes present, the cut packet swallows 88 bytes of the next one, the
    // only packet of the 0x101 unit. That unit is lost, and the 100 bytes left over give the
    // single sync error.
    in.insert(in.end(), null_packet.begin(), null_packet.begin() + 100);
    // The cut packet takes the start of the next one with it; reading resumes after that.
    append(in, pes_packets(0x101, access_unit(7), 1500));
    append(in, pes_packets(0x100, access_unit(20), 2000, std::nullopt, false, 3));
    // After a loss a packet is taken once the next one's sync byte confirms it.
    append(in, raw_packet(0x1F, 0xFF, 0x10));

    const TsReadout read = read_ts(in);
    EXPECT_EQ(read.errors, std::vector<Kind>{Kind::BadSyncByte});
    EXPECT_EQ(read.packets,
              (std::vector<TsPesPacket>{pes(0x100, 1000, 900, true, access_unit(300))}));
    EXPECT_EQ(read.finished,
              (std::vector<TsPesPacket>{pes(0x100, 2000, std::nullopt, false, access_unit(20))}));
}

TEST(TsDemuxer, CrcMismatchCarriesTheStoredAndComputedValues) {
    Bytes8 pat = pat_section({{1, 0x1000}});
    pat.back() ^= 0xFF;
    TsDemuxer reader;
    ASSERT_TRUE(reader.push_bytes(section_packets(0x0000, pat)).ok());
    const auto polled = reader.poll_pes();
    ASSERT_FALSE(polled.ok());
    // The stored value comes first, then the computed one. They differ only in the low byte,
    // flipped above: B2 ^ FF = 4D.
    EXPECT_EQ(polled.error(), TsError::crc_mismatch(0x2AB1044D, 0x2AB104B2));
    EXPECT_EQ(polled.error().message(),
              "PSI section CRC mismatch: header claims 0x2ab1044d, computed 0x2ab104b2");
    // A PAT that fails its CRC must not set the PMT PID.
    EXPECT_FALSE(reader.pmt_pid().has_value());
}

TEST(TsDemuxer, ReadsTimestampsAsTheirFlagsSay) {
    struct Case {
        const char* name;
        const char* pes;
        // Expected as 0 when the header has no PTS, whereas a missing DTS is nullopt.
        std::uint64_t pts;
        std::optional<std::uint64_t> dts;
        const char* payload;
    };
    // The flags byte is 80 for a PTS, C0 for both and 00 for none. Marker bits sit between the
    // value bits: 1C 21 is 0x1C21, shifted right by one 0xE10 = 3600, and 0E 11 gives 1800
    // likewise. A header length of 07 covers the 5 PTS bytes and two stuffing bytes, which must
    // not reach the payload.
    const Case cases[] = {
        {"no timestamps", "00 00 01 E0 00 00 80 00 00 AB", 0, std::nullopt, "AB"},
        {"PTS only", "00 00 01 C0 00 00 80 80 05 21 00 01 1C 21 AB", 3600, std::nullopt, "AB"},
        {"PTS and DTS", "00 00 01 E0 00 00 80 C0 0A 31 00 01 1C 21 11 00 01 0E 11 AB", 3600, 1800,
         "AB"},
        {"header longer than its timestamps", "00 00 01 E0 00 00 80 80 07 21 00 01 1C 21 FF FF AB",
         3600, std::nullopt, "AB"},
        {"empty payload", "00 00 01 E0 00 00 80 80 05 21 00 01 1C 21", 3600, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes8 in = tables(kVideoAndAudio);
        append(in, stuffed_packet(0x41, 0x00, 0, hex_bytes(c.pes)));
        const TsReadout read = read_ts(in);
        ASSERT_EQ(read.finished.size(), 1u);
        EXPECT_EQ(read.finished[0], pes(0x100, c.pts, c.dts, false, hex_bytes(c.payload)));
    }
}

TEST(TsDemuxer, ReadsAdaptationFieldsAndDropsWhatComesBeforeAUnitStart) {
    Bytes8 in = tables(kVideoAndAudio);
    // Before the PID's first unit start: dropped.
    append(in, raw_packet(0x01, 0x00, 0x10, {}, 0xEE));
    // A unit start whose adaptation field has random_access_indicator.
    append(in, stuffed_packet(0x41, 0x00, 0, hex_bytes("00 00 01 E0 00 00 80 80 05 21 00 01 1C 21"),
                              0x40));
    // adaptation_field_length 183 and 200: the payload flag is set but nothing is left.
    append(in, raw_packet(0x01, 0x00, 0x31, hex_bytes("B7 00")));
    // Length 200 would run past the end of the packet; it adds no payload and, as checked below,
    // raises no error.
    append(in, raw_packet(0x01, 0x00, 0x32, hex_bytes("C8 00")));
    // Adaptation field without payload, adaptation_field_length 0: byte 5 is then no flags byte.
    append(in, raw_packet(0x01, 0x00, 0x23, hex_bytes("00 40")));
    // The empty adaptation field takes one byte, so payload starts at byte 5 with 40 and runs to
    // the end: 188 - 5 = 183 bytes.
    append(in, raw_packet(0x01, 0x00, 0x34, hex_bytes("00 40 41 42"), 0x43));
    // Null packets and unlisted PIDs are passed over.
    append(in, raw_packet(0x1F, 0xFF, 0x10));
    append(in, pes_packets(0x555, access_unit(4), 7));
    // This unit start completes the first PES packet. It has no adaptation field, so nothing marks
    // it as a keyframe, and its payload is 184 - 9 header bytes = 175.
    append(in, raw_packet(0x41, 0x00, 0x15, hex_bytes("00 00 01 E0 00 00 80 00 00 99"), 0x99));

    const TsReadout read = read_ts(in);
    EXPECT_TRUE(read.errors.empty());
    // The one packet above that added payload between the two unit starts; an EE byte or a
    // different size would mean another one leaked in.
    Bytes8 continued = hex_bytes("40 41 42");
    continued.resize(183, 0x43);
    EXPECT_EQ(read.packets,
              (std::vector<TsPesPacket>{pes(0x100, 3600, std::nullopt, true, continued)}));
    ASSERT_EQ(read.finished.size(), 1u);
    EXPECT_FALSE(read.finished[0].keyframe);
    EXPECT_EQ(read.finished[0].payload, Bytes::copy_of(Bytes8(175, 0x99)));
}

TEST(TsDemuxer, WaitsForAWholePacket) {
    const Bytes8 in = tables(kVideoAndAudio);
    TsDemuxer reader;
    // One byte short of a packet is no error: the poll succeeds and returns nothing.
    ASSERT_TRUE(reader.push_bytes(std::span(in).first(kTsPacketSize - 1)).ok());
    auto polled = reader.poll_pes();
    ASSERT_TRUE(polled.ok());
    EXPECT_FALSE(polled.value());
    EXPECT_FALSE(reader.pmt_pid());
    // The single missing byte completes the PAT, so the PMT PID is known before any PMT has been
    // pushed.
    ASSERT_TRUE(reader.push_bytes(std::span(in).subspan(kTsPacketSize - 1, 1)).ok());
    polled = reader.poll_pes();
    ASSERT_TRUE(polled.ok());
    EXPECT_EQ(reader.pmt_pid(), 0x1000);
}

TEST(TsDemuxer, FinishHandsOutByAscendingPidAndKeepsStreamsThatLeftThePmt) {
    Bytes8 in = tables({{0x1B, 0x300, {}}, {0x0F, 0x100, {}}, {0x03, 0x200, {}}});
    for (const std::uint16_t pid : std::initializer_list<std::uint16_t>{0x300, 0x200, 0x100})
        append(in, pes_packets(pid, access_unit(2), pid));
    // A new PMT version without 0x300: what it gathered stays until finish.
    append(in, section_packets(0x1000, pmt_section(1, {{0x0F, 0x100, {}}, {0x03, 0x200, {}}}), 1));
    // Were it read, this unit start would complete the PES packet gathered on 0x300, and
    // read.packets would not be empty.
    append(in, pes_packets(0x300, access_unit(2), 1));  // no longer listed: not read

    const TsReadout read = read_ts(in);
    EXPECT_TRUE(read.packets.empty());
    ASSERT_EQ(read.finished.size(), 3u);
    EXPECT_EQ(read.finished[0].pid, 0x100);
    EXPECT_EQ(read.finished[1].pid, 0x200);
    EXPECT_EQ(read.finished[2], pes(0x300, 0x300, std::nullopt, false, access_unit(2)));
    EXPECT_EQ(read.streams,
              (std::vector<TsStream>{{0x100, TsStreamKind::AacAdts}, {0x200, TsStreamKind::Mp3}}));
}

TEST(TsDemuxer, AnotherPatMovesToItsPmtPid) {
    Bytes8 in = tables(kVideoAndAudio);
    append(in, section_packets(0x0000, pat_section({{2, 0x1100}}), 1));
    // A map on the abandoned PID must be ignored; if it were read, 0x150 would be listed.
    append(in, section_packets(0x1000, pmt_section(1, {{0x1B, 0x150, {}}}), 1));  // the old PMT PID
    append(in, section_packets(0x1100, pmt_section(2, {{0x24, 0x160, {}}})));
    const TsReadout read = read_ts(in);
    EXPECT_EQ(read.streams, (std::vector<TsStream>{{0x160, TsStreamKind::Hevc}}));
}

// Not through the chunking helper: it feeds the reader 64 MiB.
TEST(TsDemuxerLimits, RefusesAPushPastItsUnreadInput) {
    TsDemuxer reader;
    // One byte under the limit, so that the next push lands exactly on it and is still accepted;
    // only the byte after that is refused.
    const Bytes8 big(TsDemuxer::kMaxUnreadBytes - 1, 0x00);
    ASSERT_TRUE(reader.push_bytes(big).ok());
    ASSERT_TRUE(reader.push_bytes(hex_bytes("00")).ok());
    const auto refused = reader.push_bytes(hex_bytes("47"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), TsError::input_limit(TsDemuxer::kMaxUnreadBytes + 1));
    // Polling makes room again (here by dropping bytes that are no packets).
    EXPECT_FALSE(reader.poll_pes().ok());
    // A push of the full limit fits only if that one poll left nothing unread and the refused byte
    // was not kept.
    EXPECT_TRUE(reader.push_bytes(Bytes8(TsDemuxer::kMaxUnreadBytes, 0x47)).ok());
}

}  // namespace
}  // namespace tavrinel::container::mpegts

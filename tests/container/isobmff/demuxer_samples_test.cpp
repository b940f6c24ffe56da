// The MP4 reader's samples: sample tables, edit lists, movie fragments, the order in which packets
// of a progressive file come out, decryption marks, and files our own writer made. Every case
// that pushes a file also pushes it in chunks of every size.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "container/isobmff/cenc/cenc_decrypt.hpp"
#include "container/isobmff/reader/edit_list.hpp"
#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "container/isobmff/writer/isobmff_muxer.hpp"
#include "container/isobmff/reader/movie_fragment.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "container/isobmff/reader/sample_table.hpp"
#include "container/isobmff/cenc/track_encryption.hpp"
#include "container/isobmff/cenc/sample_encryption.hpp"
#include "demuxer_test_support.hpp"

namespace tavrinel::container::isobmff {
namespace {

using namespace testing;

// A table box: version, flags, entry count, then the entries as 32-bit words.
Buf table(std::string_view type, std::uint32_t count, std::vector<std::uint32_t> words, std::uint8_t version = 0) {
    Buf entries;
    for (const std::uint32_t word : words) entries = cat({entries, be(word, 4)});
    return full_box(type, version, 0, cat({be(count, 4), entries}));
}

Buf stsz(std::uint32_t constant, std::uint32_t count, std::vector<std::uint32_t> sizes = {}) {
    Buf entries;
    for (const std::uint32_t size : sizes) entries = cat({entries, be(size, 4)});
    return full_box("stsz", 0, 0, cat({be(constant, 4), be(count, 4), entries}));
}

// Four samples of sizes 10, 20, 30, 40 in two chunks (at 1000 and 2000), duration 100 each.
Buf four_samples(const Buf& extra = {}) {
    return cat({table("stts", 1, {4, 100}), table("stsc", 1, {1, 2, 1}), stsz(0, 4, {10, 20, 30, 40}),
                table("stco", 2, {1000, 2000}), extra});
}

TEST(Mp4SampleTable, PlacesSamplesInTheirChunksWithTimesAndKeyframes) {
    const auto samples = parse_stbl(four_samples(table("stss", 2, {1, 3})), kMaxMovieSamples);
    ASSERT_EQ(samples.size(), 4u);
    const std::uint64_t offsets[] = {1000, 1010, 2000, 2030};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(samples[i].file_offset, offsets[i]);
        EXPECT_EQ(samples[i].decode_time, static_cast<std::int64_t>(100 * i));
        EXPECT_EQ(samples[i].size, 10 * (i + 1));
        EXPECT_EQ(samples[i].keyframe, i % 2 == 0);
    }
}

TEST(Mp4SampleTable, ReadsFlagsAndOffsetsAsTheirBoxesSay) {
    struct Row {
        const char* name;
        Buf extra;
        std::int32_t first_offset;
        bool first_keyframe;
    };
    const Row rows[] = {
        {"ctts version 0 holds large offsets at the signed maximum", table("ctts", 1, {4, 0x80000000}),
         0x7FFFFFFF, true},
        {"ctts version 1 is signed", table("ctts", 1, {4, 0x80000000}, 1), std::numeric_limits<std::int32_t>::min(),
         true},
        {"an empty stss makes no keyframe", table("stss", 0, {}), 0, false},
        {"no stss makes every sample a keyframe", {}, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto samples = parse_stbl(four_samples(row.extra), kMaxMovieSamples);
        ASSERT_EQ(samples.size(), 4u);
        EXPECT_EQ(samples[0].composition_offset, row.first_offset);
        EXPECT_EQ(samples[0].keyframe, row.first_keyframe);
    }
}

TEST(Mp4SampleTable, TablesThatDoNotDescribeEverySampleGiveNone) {
    struct Row {
        const char* name;
        Buf stbl;
        std::size_t max_samples;
    };
    const Row rows[] = {
        {"stsz declares more sizes than it holds",
         cat({table("stts", 1, {4, 100}), table("stsc", 1, {1, 2, 1}), stsz(0, 5, {10, 20, 30, 40}),
              table("stco", 2, {1000, 2000})}),
         kMaxMovieSamples},
        {"stts covers fewer samples", cat({table("stts", 1, {3, 100}), table("stsc", 1, {1, 2, 1}),
                                           stsz(0, 4, {10, 20, 30, 40}), table("stco", 2, {1000, 2000})}),
         kMaxMovieSamples},
        {"chunks hold fewer samples", cat({table("stts", 1, {4, 100}), table("stsc", 1, {1, 1, 1}),
                                           stsz(0, 4, {10, 20, 30, 40}), table("stco", 2, {1000, 2000})}),
         kMaxMovieSamples},
        {"a constant size declares more samples than the movie may hold",
         cat({table("stts", 1, {0xFFFFFFFF, 1}), table("stsc", 1, {1, 0xFFFFFFFF, 1}), stsz(1, 0xFFFFFFFF),
              table("stco", 1, {0})}),
         kMaxMovieSamples},
        {"more samples than the budget left", four_samples(), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(parse_stbl(row.stbl, row.max_samples).empty());
    }
}

// Samples of duration 1000 (timescale 1000), keyframes every third, no reordering.
std::vector<SampleRef> samples_every_second(std::size_t count) {
    std::vector<SampleRef> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i].decode_time = static_cast<std::int64_t>(1000 * i);
        samples[i].duration = 1000;
        samples[i].keyframe = i % 3 == 0;
        samples[i].number = static_cast<std::uint32_t>(i);
    }
    return samples;
}

TEST(Mp4EditList, StartsAtTheKeyframeBeforeTheEditAndMarksWhatLiesOutside) {
    // Media time 4024..14024: samples 4..14 are presented; 3 (the keyframe before) and 15 (the
    // keyframe after the end) come out marked.
    const auto out = apply_edit_list(samples_every_second(20), std::vector<EditEntry>{{10000, 4024, 0x10000}},
                                     1000, 1000, kMaxMovieSamples);
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(out.front().number, 3u);
    EXPECT_EQ(out.front().decode_time, 3000 - 4024);
    EXPECT_TRUE(out.front().discard);
    EXPECT_TRUE(out[1].discard);  // presented at 4000, before the edit
    EXPECT_FALSE(out[2].discard);
    EXPECT_EQ(out.back().number, 15u);
    EXPECT_TRUE(out.back().discard);
    EXPECT_FALSE(out[out.size() - 2].discard);
}

TEST(Mp4EditList, EmptyEditsDelayTheEditsAfterThem) {
    const auto samples = samples_every_second(3);
    const auto shifted = apply_edit_list(samples, std::vector<EditEntry>{{500, -1, 0}, {3000, 0, 0}}, 90000, 1000,
                                         kMaxMovieSamples);
    ASSERT_EQ(shifted.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(shifted[i].decode_time, samples[i].decode_time + 45000);

    EXPECT_EQ(apply_edit_list(samples, std::vector<EditEntry>{{500, -1, 0}}, 1000, 1000, kMaxMovieSamples), samples);
}

TEST(Mp4EditList, AudioKeepsTheFramesBeforeTheEditAndTheOneReachingIntoIt) {
    // 1024-sample frames; the edit starts 312 into the second frame.
    std::vector<SampleRef> samples(4);
    for (std::size_t i = 0; i < 4; ++i) {
        samples[i] = {0, static_cast<std::int64_t>(1024 * i), 4, 1024, 0, static_cast<std::uint32_t>(i), true, false};
    }
    const auto out = apply_edit_list(samples, std::vector<EditEntry>{{4096, 1336, 0}}, 48000, 48000, kMaxMovieSamples,
                                     48000);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_TRUE(out[0].discard);
    EXPECT_FALSE(out[1].discard);
    EXPECT_EQ(out[1].decode_time, 1024 - 1336);
}

TEST(Mp4EditList, BoundsWhatManyEditsMultiply) {
    const auto samples = samples_every_second(3000);
    const std::vector<EditEntry> edits(kMaxEdits, EditEntry{3000000, 0, 0});
    const auto out = apply_edit_list(samples, edits, 1000, 1000, 100000);
    EXPECT_EQ(out.size(), 100000u);

    Buf elst = cat({Buf{0, 0, 0, 0}, be(0xFFFFFFFF, 4)});
    for (int i = 0; i < 3; ++i) elst = cat({elst, be(1000, 4), be(0, 4), be(0x10000, 4)});
    EXPECT_EQ(parse_elst(elst).size(), 3u);
}

// --- Movie fragments -----------------------------------------------------------------------

constexpr std::uint32_t kSync = 0x02000000;
constexpr std::uint32_t kNonSync = 0x01010000;

Buf trex(std::uint32_t track_id, std::uint32_t duration, std::uint32_t size, std::uint32_t flags) {
    return full_box("trex", 0, 0, cat({be(track_id, 4), be(1, 4), be(duration, 4), be(size, 4), be(flags, 4)}));
}

// A movie of two tracks (track_IDs 1 and 2) with fragment defaults, and no samples of its own.
Buf fragmented_movie() {
    const Buf empty_tables = cat({table("stts", 0, {}), table("stsc", 0, {}), stsz(0, 0), table("stco", 0, {})});
    const auto track = [&](std::uint32_t id, const char* handler) {
        return box("trak", cat({tkhd(id), box("mdia", cat({mdhd(1000), hdlr(handler),
                                                           box("minf", box("stbl", empty_tables))}))}));
    };
    return box("moov", cat({track(1, "vide"), track(2, "soun"),
                            box("mvex", cat({trex(1, 40, 0, kNonSync), trex(2, 21, 3, kSync)}))}));
}

// moof with: track 1 (default-base-is-moof, sizes in the run, first sample flagged sync, tfdt
// 5000) whose run starts after 4 junk bytes, or inside the moof itself; track 2 (trex defaults
// only) after it.
Buf two_track_fragment(bool track1_in_moof = false) {
    const auto moof = [](std::uint32_t offset1, std::uint32_t offset2) {
        const Buf traf1 = box("traf", cat({full_box("tfhd", 0, 0x020000, be(1, 4)),
                                           full_box("tfdt", 1, 0, be(5000, 8)),
                                           full_box("trun", 0, 0x000205,
                                                    cat({be(2, 4), be(offset1, 4), be(kSync, 4), be(2, 4), be(1, 4)}))}));
        const Buf traf2 = box("traf", cat({full_box("tfhd", 0, 0x020000, be(2, 4)),
                                           full_box("trun", 0, 0x000001, cat({be(2, 4), be(offset2, 4)}))}));
        return box("moof", cat({full_box("mfhd", 0, 0, be(1, 4)), traf1, traf2}));
    };
    // Data offsets count from the moof's first byte: track 1 after the mdat header and 4 junk
    // bytes, track 2 after track 1's 3 bytes.
    const auto data = static_cast<std::uint32_t>(moof(0, 0).size() + 8);
    return cat({moof(track1_in_moof ? 8 : data + 4, data + 7),
                box("mdat", cat({text("JUNK"), text("AB"), text("C"), text("xyzuvw")}))});
}

TEST(Mp4Fragments, EachTrackFragmentKeepsItsTrackDefaultsAndDataOffset) {
    const Buf file = cat({box("ftyp", text("isom")), fragmented_movie(), two_track_fragment()});
    const auto packets = read_packets_any_chunking(file);
    const std::vector<MediaPacket> expected = {
        tavrinel::testing::media_packet(0, 5000, 5000, 40, true, text("AB")),
        tavrinel::testing::media_packet(0, 5040, 5040, 40, false, text("C")),
        tavrinel::testing::media_packet(1, 0, 0, 21, true, text("xyz")),
        tavrinel::testing::media_packet(1, 21, 21, 21, true, text("uvw")),
    };
    EXPECT_EQ(packets, expected);
}

// Bytes outside the fragment's own mdat are never read: those samples are passed over.
TEST(Mp4Fragments, ARunOutsideItsMdatIsPassedOverAndTheRunsAfterItStillComeOut) {
    const auto packets = read_packets_any_chunking(cat({fragmented_movie(), two_track_fragment(true)}));
    const std::vector<MediaPacket> expected = {
        tavrinel::testing::media_packet(1, 0, 0, 21, true, text("xyz")),
        tavrinel::testing::media_packet(1, 21, 21, 21, true, text("uvw")),
    };
    EXPECT_EQ(packets, expected);
}

TEST(Mp4Fragments, WithoutTfdtTimesGoOnFromTheTracksLastFragment) {
    const Buf file = cat({fragmented_movie(), two_track_fragment(), two_track_fragment()});
    const auto packets = read_packets_any_chunking(file);
    ASSERT_EQ(packets.size(), 8u);
    EXPECT_EQ(packets[6].dts, 42);  // track 2's third and fourth samples
    EXPECT_EQ(packets[7].dts, 63);
}

TEST(Mp4Fragments, AMoofWithoutItsMdatIsDropped) {
    const Buf fragment = two_track_fragment();
    const Buf moof_only(fragment.begin(), fragment.end() - 21);  // the mdat is 8 + 13 bytes
    const auto packets = read_packets_any_chunking(cat({fragmented_movie(), moof_only, fragment}));
    EXPECT_EQ(packets.size(), 4u);
}

TEST(Mp4Fragments, BoundsRunsWhoseSamplesOccupyNoBytes) {
    const Buf moof = box("moof", box("traf", cat({full_box("tfhd", 0, 0x020000, be(1, 4)),
                                                  full_box("trun", 0, 0, be(0xFFFFFFFF, 4))})));
    const auto fragments = parse_moof(std::span(moof).subspan(8), 0, std::vector<TrackExtends>{});
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0].runs[0].count, kMaxFragmentSamples);
}

TEST(Mp4Fragments, AFragmentOfATrackTheMovieDoesNotDescribeIsDropped) {
    // Track 7's run of 3 bytes, then track 2's two samples of the trex size (3 bytes), which
    // follow it in the mdat; then a moof of track 7 alone.
    const auto moof = [](std::uint32_t data) {
        const Buf traf7 = box("traf", cat({full_box("tfhd", 0, 0x020000, be(7, 4)),
                                           full_box("trun", 0, 0x000201, cat({be(1, 4), be(data, 4), be(3, 4)}))}));
        const Buf traf2 = box("traf", cat({full_box("tfhd", 0, 0, be(2, 4)), full_box("trun", 0, 0, be(2, 4))}));
        return box("moof", cat({full_box("mfhd", 0, 0, be(1, 4)), traf7, traf2}));
    };
    const auto data = static_cast<std::uint32_t>(moof(0).size() + 8);
    const Buf lone = box("moof", box("traf", cat({full_box("tfhd", 0, 0x020000, be(7, 4)),
                                                  full_box("trun", 0, 0x000201, cat({be(1, 4), be(16, 4), be(4, 4)}))})));
    const Buf file = cat({fragmented_movie(), moof(data), box("mdat", text("QQQxyzuvw")), lone, box("mdat", text("RRRR"))});
    const std::vector<MediaPacket> expected = {
        tavrinel::testing::media_packet(1, 0, 0, 21, true, text("xyz")),
        tavrinel::testing::media_packet(1, 21, 21, 21, true, text("uvw")),
    };
    EXPECT_EQ(read_packets_any_chunking(file), expected);
}

#if defined(__SANITIZE_ADDRESS__)
}  // namespace
}  // namespace tavrinel::container::isobmff
// The sanitizer runtime's count of bytes allocated and not freed (its header ships with clang only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
namespace tavrinel::container::isobmff {
namespace {
std::size_t allocated_now() { return __sanitizer_get_current_allocated_bytes(); }
#else
std::size_t allocated_now() { return 0; }  // measured in the sanitizer build only
#endif

// Runs of empty samples declare 262,144 packets each in a few bytes; they are made as they are
// polled, so the memory the reader holds never follows the declared counts.
TEST(Mp4Fragments, EmptySamplesDeclaredByTheMillionAreMadeAsTheyArePolled) {
    constexpr std::uint32_t kDeclared = 262'144;
    constexpr int kFragments = 2;
    const auto fragment = [] {
        const auto moof = [](std::uint32_t data) {
            return box("moof", cat({full_box("mfhd", 0, 0, be(1, 4)),
                                    box("traf", cat({full_box("tfhd", 0, 0x020000, be(1, 4)),
                                                     full_box("trun", 0, 0x000001, cat({be(kDeclared, 4), be(data, 4)}))}))}));
        };
        return cat({moof(static_cast<std::uint32_t>(moof(0).size() + 8)), box("mdat", {})});
    };
    Buf file = fragmented_movie();
    for (int i = 0; i < kFragments; ++i) file = cat({file, fragment()});

    struct Outcome {
        std::size_t packets = 0;
        std::int64_t last_dts = 0;
        bool operator==(const Outcome&) const = default;
    };
    std::size_t peak = 0;
    const Outcome outcome = tavrinel::testing::expect_chunking_invariant([&](std::size_t chunk) {
        const std::size_t before = allocated_now();
        const auto sample = [&] { peak = std::max(peak, allocated_now() - std::min(before, allocated_now())); };
        Outcome out;
        IsoBmffDemuxer reader;
        tavrinel::testing::push_in_chunks(file, chunk, [&](auto piece) {
            EXPECT_TRUE(reader.push_bytes(piece).ok());
            sample();
            for (;;) {
                auto polled = reader.poll_packet();
                ASSERT_TRUE(polled.ok());
                if (!polled.value()) break;
                ++out.packets;
                out.last_dts = polled.value()->dts;
                if (out.packets % 4096 == 0) sample();
            }
        });
        return out;
    });
    EXPECT_EQ(outcome.packets, std::size_t{kFragments} * kDeclared);
    EXPECT_EQ(outcome.last_dts, std::int64_t{40} * (kFragments * kDeclared - 1));  // without tfdt, times go on
    // A few hundred packets queued and the reader's tables, against tens of megabytes when every
    // declared packet was queued at once.
    RecordProperty("peak_allocated_bytes", std::to_string(peak));
    RecordProperty("file_bytes", std::to_string(file.size()));
    EXPECT_LT(peak, std::size_t{256} << 10);
}

// --- Progressive files ---------------------------------------------------------------------

// A movie with a video track (3 samples of 4 bytes) and an audio track (2 of 2 bytes), interleaved
// in the mdat as v v a v a, the mdat payload starting at mdat_payload.
Buf progressive_movie(std::uint32_t mdat_payload) {
    const auto track = [&](std::uint32_t id, const char* handler, std::uint32_t n, std::uint32_t size,
                           std::vector<std::uint32_t> chunks, std::vector<std::uint32_t> stsc) {
        for (std::uint32_t& chunk : chunks) chunk += mdat_payload;
        const Buf stbl = cat({table("stts", 1, {n, 10}), table("stsc", static_cast<std::uint32_t>(stsc.size() / 3), stsc),
                              stsz(size, n), table("stco", static_cast<std::uint32_t>(chunks.size()), chunks)});
        return box("trak",
                   cat({tkhd(id), box("mdia", cat({mdhd(1000), hdlr(handler), box("minf", box("stbl", stbl))}))}));
    };
    return box("moov", cat({track(1, "vide", 3, 4, {0, 10}, {1, 2, 1, 2, 1, 1}),
                            track(2, "soun", 2, 2, {8, 14}, {1, 1, 1})}));
}

const Buf kMdatPayload = text("V0V0V1V1A0V2V2A1");

TEST(Mp4Progressive, SamplesComeOutInFileOrderAsTheirBytesArrive) {
    const Buf head = box("ftyp", text("isom"));
    const std::uint32_t size_of_moov = static_cast<std::uint32_t>(progressive_movie(0).size());
    const Buf moov = progressive_movie(static_cast<std::uint32_t>(head.size()) + size_of_moov + 8);
    const Buf file = cat({head, moov, box("mdat", kMdatPayload)});

    IsoBmffDemuxer reader;
    EXPECT_TRUE(reader.push_bytes(std::span(file).first(file.size() - 6)).ok());  // up to "A0"
    const auto early = drain(reader);
    ASSERT_EQ(early.size(), 3u);
    EXPECT_EQ(bytes_of(early[1]), text("V1V1"));
    EXPECT_EQ(bytes_of(early[2]), text("A0"));
    EXPECT_TRUE(reader.push_bytes(std::span(file).last(6)).ok());
    EXPECT_EQ(drain(reader).size(), 2u);

    const auto packets = read_packets_any_chunking(file);
    const std::vector<std::uint32_t> streams = {0, 0, 1, 0, 1};
    ASSERT_EQ(packets.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(packets[i].stream_id, streams[i]);
    EXPECT_EQ(bytes_of(packets[3]), text("V2V2"));
    EXPECT_EQ(bytes_of(packets[4]), text("A1"));
}

TEST(Mp4Progressive, ChunksStoredOutOfOrderStillComeOutInDecodeOrder) {
    // Video chunk 1 (V0 V1) is stored after chunk 2 (V2): decode order holds within the track,
    // and the early bytes are kept until the samples that need them have gone out.
    const Buf head = box("ftyp", text("isom"));
    const auto movie = [&](std::uint32_t payload) {
        const Buf stbl = cat({table("stts", 1, {3, 10}), table("stsc", 2, {1, 2, 1, 2, 1, 1}), stsz(4, 3),
                              table("stco", 2, {payload + 6, payload})});
        return box("moov", box("trak", cat({tkhd(1), box("mdia", cat({mdhd(1000), hdlr("vide"),
                                                                         box("minf", box("stbl", stbl))}))})));
    };
    const std::uint32_t payload = static_cast<std::uint32_t>(head.size() + movie(0).size() + 8);
    const Buf file = cat({head, movie(payload), box("mdat", text("V2V2AAV0V0V1V1"))});
    const auto packets = read_packets_any_chunking(file);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(bytes_of(packets[0]), text("V0V0"));
    EXPECT_EQ(bytes_of(packets[1]), text("V1V1"));
    EXPECT_EQ(bytes_of(packets[2]), text("V2V2"));
    EXPECT_EQ(packets[2].dts, 20);
}

TEST(Mp4Progressive, MovieAtTheEndReleasesEveryPacketWhenItArrives) {
    const Buf head = box("ftyp", text("isom"));
    const Buf mdat = box("mdat", kMdatPayload);
    const Buf moov = progressive_movie(static_cast<std::uint32_t>(head.size() + 8));
    IsoBmffDemuxer reader;
    EXPECT_TRUE(reader.push_bytes(cat({head, mdat})).ok());
    EXPECT_TRUE(drain(reader).empty());
    EXPECT_TRUE(reader.push_bytes(moov).ok());
    EXPECT_EQ(drain(reader).size(), 5u);
    EXPECT_EQ(read_packets_any_chunking(cat({head, mdat, moov})).size(), 5u);
}

TEST(Mp4Progressive, SamplesBeforeABoxThatStopsTheReaderStillComeOutWhateverTheChunking) {
    const Buf head = box("ftyp", text("isom"));
    const Buf mdat = box("mdat", kMdatPayload);
    const Buf moov = progressive_movie(static_cast<std::uint32_t>(head.size() + 8));
    const Buf size_zero = cat({be(0, 4), text("free"), Buf(8, 0)});
    EXPECT_EQ(read_packets_any_chunking(cat({head, mdat, moov, size_zero})).size(), 5u);
}

TEST(Mp4Progressive, AnMdatNoSampleNeedsIsDropped) {
    const Buf file = cat({fragmented_movie(), box("mdat", text("unused"))});
    EXPECT_TRUE(read_packets_any_chunking(file).empty());
}

// A movie whose video samples V0 V1 V2 (4 bytes each, one a chunk) lie where `video_at` says, and
// whose audio samples A0 A1 (2 bytes) lie at 8 and 14 in the mdat payload starting at `payload`.
Buf movie_with_video_at(std::array<std::uint64_t, 3> video_at, std::uint32_t payload) {
    Buf offsets;
    for (const std::uint64_t at : video_at) offsets = cat({offsets, be(at, 8)});
    const auto track = [](std::uint32_t id, const char* handler, const Buf& stbl) {
        return box("trak",
                   cat({tkhd(id), box("mdia", cat({mdhd(1000), hdlr(handler), box("minf", box("stbl", stbl))}))}));
    };
    return box("moov", cat({track(1, "vide", cat({table("stts", 1, {3, 10}), table("stsc", 1, {1, 1, 1}), stsz(4, 3),
                                                   full_box("co64", 0, 0, cat({be(3, 4), offsets}))})),
                            track(2, "soun", cat({table("stts", 1, {2, 10}), table("stsc", 1, {1, 1, 1}), stsz(2, 2),
                                                   table("stco", 2, {payload + 8, payload + 14})}))}));
}

// A sample whose bytes can never be held whole (they lie before the end of the movie and in no
// mdat kept from before it, or end past the last stream offset) is passed over; one whose bytes
// may still come is waited for, and holds back the samples of its track after it.
TEST(Mp4Progressive, ASampleWhoseBytesCanNeverArriveIsPassedOver) {
    struct Layout {
        std::uint64_t movie_from = 0, movie_to = 0, payload = 0;
    };
    struct Case {
        const char* name;
        bool movie_last;
        std::uint64_t (*v1_at)(const Layout&);
        std::vector<std::string> packets;
    };
    const std::vector<std::string> without_v1 = {"V0V0", "A0", "V2V2", "A1"};
    const Case cases[] = {
        {"in the ftyp before the movie", false, [](const Layout&) -> std::uint64_t { return 4; }, without_v1},
        {"inside the movie", false, [](const Layout& l) { return l.movie_from + 8; }, without_v1},
        {"from the end of the movie into the mdat", false, [](const Layout& l) { return l.movie_to - 2; }, without_v1},
        {"ending past the last stream offset", false, [](const Layout&) { return ~std::uint64_t{0} - 1; }, without_v1},
        {"in the ftyp before the mdat kept for the movie", true, [](const Layout&) -> std::uint64_t { return 4; },
         without_v1},
        {"from the kept mdat into the movie", true, [](const Layout& l) { return l.payload + 14; }, without_v1},
        {"inside the movie after the kept mdat", true, [](const Layout& l) { return l.movie_from + 8; }, without_v1},
        // Bytes shared with the sample before it, and bytes after the end of the file, may come.
        {"overlapping the sample before it", false, [](const Layout& l) { return l.payload + 2; },
         {"V0V0", "V0V1", "A0", "V2V2", "A1"}},
        {"in the kept mdat", true, [](const Layout& l) { return l.payload + 4; }, {"V0V0", "V1V1", "A0", "V2V2", "A1"}},
        {"after the end of the file", false, [](const Layout&) -> std::uint64_t { return 1u << 20; },
         {"V0V0", "A0", "A1"}},
    };
    const Buf head = box("ftyp", text("isom"));
    const std::uint64_t movie_size = movie_with_video_at({}, 0).size();
    const std::uint64_t mdat_size = 8 + kMdatPayload.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout l;
        l.movie_from = head.size() + (c.movie_last ? mdat_size : 0);
        l.movie_to = l.movie_from + movie_size;
        l.payload = (c.movie_last ? head.size() : l.movie_to) + 8;
        const auto payload = static_cast<std::uint32_t>(l.payload);
        const Buf movie = movie_with_video_at({l.payload, c.v1_at(l), l.payload + 10}, payload);
        const Buf mdat = box("mdat", kMdatPayload);
        const Buf file = c.movie_last ? cat({head, mdat, movie}) : cat({head, movie, mdat});
        std::vector<std::string> packets;
        for (const MediaPacket& packet : read_packets_any_chunking(file)) {
            packets.emplace_back(packet.payload.span().begin(), packet.payload.span().end());
        }
        EXPECT_EQ(packets, c.packets);
    }
}

// --- Protection ----------------------------------------------------------------------------

TEST(Mp4Protection, EncryptedSamplesWithoutIvsComeOutMarked) {
    // ffmpeg writes its encrypted fragments without any 'senc': no sample can be decrypted.
    constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                   0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const auto encrypted = read_packets_any_chunking(fixture("mp4/hevc_cenc_frag.mp4"), kKey);
    const auto clear = read_packets_any_chunking(fixture("mp4/hevc_frag.mp4"));
    ASSERT_EQ(encrypted.size(), clear.size());
    for (std::size_t i = 0; i < clear.size(); ++i) {
        EXPECT_TRUE(encrypted[i].discard);
        EXPECT_EQ(encrypted[i].dts, clear[i].dts);
        EXPECT_EQ(bytes_of(encrypted[i]).size(), bytes_of(clear[i]).size());
    }
}

TEST(Mp4Protection, EachTrackFragmentDecryptsWithItsOwnSencAndIvSize) {
    // Track 1 is 'cenc' with 8-byte IVs; track 2 is clear. One moof holds a traf of each, track 2's
    // first: the senc entries belong to track 1's samples alone, in its run's order.
    constexpr std::array<std::uint8_t, 16> kKey = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    const Buf tenc_payload = cat({Buf{0, 0, 0, 0, 0, 0, 1, 8}, Buf(16, 0xAB)});
    const Buf sinf = box("sinf", cat({box("frma", text("avc1")), full_box("schm", 0, 0, cat({text("cenc"), be(0x10000, 4)})),
                                      box("schi", box("tenc", tenc_payload))}));
    const Buf empty_tables = cat({table("stts", 0, {}), table("stsc", 0, {}), stsz(0, 0), table("stco", 0, {})});
    const Buf moov = box("moov", cat({trak(tkhd(1), cat({mdhd(1000), hdlr("vide")}),
                                           cat({stsd(visual_entry("encv", 64, 48, sinf)), empty_tables})),
                                      trak(tkhd(2), cat({mdhd(1000), hdlr("soun")}), empty_tables),
                                      box("mvex", cat({trex(1, 40, 0, kSync), trex(2, 21, 0, kSync)}))}));

    const Buf senc_payload = cat({Buf{0, 0, 0, 0}, be(2, 4), text("IVone..."), text("IVtwo...")});  // version 0, no flags
    const std::vector<Buf> clear = {text("first video sample"), text("second one")};
    const auto encryption = parse_tenc(tenc_payload);
    const auto entries = parse_senc(senc_payload, 8);
    ASSERT_TRUE(encryption.has_value());
    ASSERT_EQ(entries.size(), 2u);
    std::vector<Buf> stored = clear;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        ASSERT_TRUE(decrypt_sample(stored[i], kKey, *encryption, &entries[i]).ok());  // counter mode: both ways
    }
    const Buf audio = text("aud");

    const auto moof = [&](std::uint32_t audio_at, std::uint32_t video_at) {
        const Buf audio_traf = box("traf", cat({full_box("tfhd", 0, 0x020000, be(2, 4)),
                                                full_box("trun", 0, 0x000201, cat({be(1, 4), be(audio_at, 4), be(3, 4)}))}));
        const Buf video_traf = box("traf", cat({full_box("tfhd", 0, 0x020000, be(1, 4)),
                                                full_box("trun", 0, 0x000201,
                                                         cat({be(2, 4), be(video_at, 4), be(stored[0].size(), 4),
                                                              be(stored[1].size(), 4)})),
                                                box("senc", senc_payload)}));
        return box("moof", cat({full_box("mfhd", 0, 0, be(1, 4)), audio_traf, video_traf}));
    };
    const auto data = static_cast<std::uint32_t>(moof(0, 0).size() + 8);
    const Buf file = cat({moov, moof(data, data + 3), box("mdat", cat({audio, stored[0], stored[1]}))});

    const auto decrypted = read_packets_any_chunking(file, kKey);
    ASSERT_EQ(decrypted.size(), 3u);
    EXPECT_EQ(bytes_of(decrypted[0]), audio);
    EXPECT_EQ(bytes_of(decrypted[1]), clear[0]);
    EXPECT_EQ(bytes_of(decrypted[2]), clear[1]);
    for (const MediaPacket& packet : decrypted) EXPECT_FALSE(packet.discard);

    const auto without_key = read_packets_any_chunking(file);
    ASSERT_EQ(without_key.size(), 3u);
    EXPECT_FALSE(without_key[0].discard);
    EXPECT_TRUE(without_key[1].discard);
    EXPECT_EQ(bytes_of(without_key[2]), stored[1]);
}

TEST(Mp4Protection, WithoutTheKeyEncryptedSamplesComeOutMarked) {
    const auto packets = read_packets_any_chunking(fixture("mp4/h264_aac_cenc.mp4"));
    ASSERT_FALSE(packets.empty());
    for (const MediaPacket& packet : packets) EXPECT_TRUE(packet.discard);
}

// --- Our own writer ------------------------------------------------------------------------

TEST(Mp4ReaderRoundTrip, ReadsBackEverySampleOurWriterWrote) {
    IsoBmffMuxer muxer = IsoBmffMuxer::with_fragment_batch(4);
    ASSERT_TRUE(muxer.register_track({Bytes::copy_of(hex_bytes("01 00 00 00 00 00 00 00")), TimeBase{1, 90000}, 0,
                                      64, 48, Mp4CodecKind::Vp9}));
    ASSERT_TRUE(muxer.register_track({Bytes::copy_of(text("OpusHead\x01\x02\x38\x01\x80\xBB\x00\x00\x00\x00\x00")),
                                      TimeBase{1, 48000}, 3, 0, 0, Mp4CodecKind::Opus}));
    std::vector<MediaPacket> pushed;
    for (std::uint32_t i = 0; i < 10; ++i) {
        const Buf video(5 + i, static_cast<std::uint8_t>(i));
        const std::int64_t dts = 3000 * i;
        const std::int64_t pts = dts + (i % 2 == 0 ? 6000 : 0);
        ASSERT_TRUE(muxer.push_sample({Bytes::copy_of(video), pts, dts, 3000, 0, i % 4 == 0}));
        pushed.push_back(tavrinel::testing::media_packet(0, pts, dts, 3000, i % 4 == 0, video));
        const Buf audio(3, static_cast<std::uint8_t>(0x80 + i));
        ASSERT_TRUE(muxer.push_sample({Bytes::copy_of(audio), 960 * i, 960 * i, 960, 3, true}));
        pushed.push_back(tavrinel::testing::media_packet(3, 960 * i, 960 * i, 960, true, audio));
    }
    muxer.finish();
    Buf file;
    muxer.poll_bytes(file);

    auto packets = read_packets_any_chunking(file);
    const auto by_stream = [](std::vector<MediaPacket> list, std::uint32_t stream) {
        std::erase_if(list, [&](const MediaPacket& p) { return p.stream_id != stream; });
        return list;
    };
    for (const std::uint32_t stream : {0u, 3u}) {
        SCOPED_TRACE(stream);
        EXPECT_EQ(by_stream(packets, stream), by_stream(pushed, stream));
    }
}

// A file with its movie first, read as it arrives, gathers each sample into a block of its own
// (which the C interface hands on without a copy), and gives the same packets as when pushed whole.
TEST(Mp4Samples, AMovieFirstFileReadAsItArrivesHandsSamplesOutInBlocksOfTheirOwn) {
    const Buf file = fixture("mp4/hevc_opus_faststart.mp4");
    std::vector<MediaPacket> packets = read_packets(file, 188);
    ASSERT_EQ(packets, read_packets(file, tavrinel::testing::kWhole));
    std::size_t blocks = 0;
    for (MediaPacket& packet : packets) {
        if (!Bytes::release_block(std::move(packet.payload)).empty()) ++blocks;
    }
    // Pushes smaller than the samples: every sample's bytes come after the movie declared it.
    EXPECT_EQ(blocks, packets.size());
}

}  // namespace
}  // namespace tavrinel::container::isobmff

// The fragmented MP4 writer: tracks, samples, fragments, placements and polled output.

#include "container/isobmff/writer/isobmff_muxer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <tuple>

#include "codec/avc.hpp"
#include "codec/bitstream_test_support.hpp"
#include "container/isobmff/writer/init_segment.hpp"
#include "container/isobmff/mp4_test_support.hpp"

namespace tavrinel::container::isobmff {
namespace {

using codec::testing::hex;
using codec::testing::hex_bytes;
using testing::find_all;
using testing::find_box;
using testing::Fragment;
using testing::fragments_of;
using testing::layout;

// The default time base of 1/1000 gives a timescale of 1000 and a factor of 1, so decode times and
// durations in the tests reach the file unscaled.
Mp4TrackConfig config(std::uint32_t stream_id, Mp4CodecKind kind = Mp4CodecKind::Avc,
                      TimeBase time_base = {1, 1000}) {
    Mp4TrackConfig track;
    track.stream_id = stream_id;
    track.kind = kind;
    track.time_base = time_base;
    return track;
}

Bytes bytes(std::string_view hex_text) { return Bytes::copy_of(hex_bytes(hex_text)); }

// A sample whose payload is kept as it is by every kind (no start code, no ADTS syncword).
Sample sample(std::uint32_t stream_id, std::int64_t dts, bool sync, std::int64_t duration = 0) {
    // pts equals dts, which makes the composition offset 0, and a duration of 0 counts as not
    // given.
    return Sample{bytes("AA BB"), dts, dts, duration, stream_id, sync, false};
}

// Returns just the bytes produced since the last poll, because poll_bytes hands its output over
// once. Tests use this to separate the initialisation segment from later fragments.
std::vector<std::uint8_t> drain(IsoBmffMuxer& muxer) {
    std::vector<std::uint8_t> out;
    muxer.poll_bytes(out);
    return out;
}

std::vector<std::size_t> sample_counts(const std::vector<Fragment>& fragments) {
    std::vector<std::size_t> counts;
    for (const auto& f : fragments) counts.push_back(f.samples.size());
    return counts;
}

std::vector<std::uint32_t> durations(const Fragment& fragment) {
    std::vector<std::uint32_t> out;
    for (const auto& s : fragment.samples) out.push_back(s.duration);
    return out;
}

// A refusal must leave the muxer as it was. Each case starts from a new muxer holding stream 0,
// tries one bad track, then shows that the first sample still writes a moov with a single trak.
TEST(IsoBmffMuxer, RefusesTracksItCannotDescribe) {
    struct Case {
        const char* name;
        Mp4TrackConfig track;
    };
    // One byte above the limit, under a stream id that is free, so the size is the one reason left
    // for refusing it.
    Mp4TrackConfig oversized_config = config(1);
    oversized_config.codec_config =
        Bytes::adopt(std::vector<std::uint8_t>(kMaxCodecConfigSize + 1));
    // Stream 0 is refused although the codec differs: the id alone decides. For 0xFFFFFFFF the
    // track_ID, stream id plus one, would wrap to 0. write_moov on its own holds such an id at the
    // maximum, but the muxer turns it away at registration.
    const Case cases[] = {
        {"stream id already registered", config(0, Mp4CodecKind::Aac)},
        {"stream id whose track_ID would overflow", config(0xFFFFFFFF)},
        {"zero denominator", config(1, Mp4CodecKind::Avc, {1, 0})},
        {"zero numerator", config(1, Mp4CodecKind::Avc, {0, 1000})},
        {"configuration beyond any decoder's", oversized_config},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsoBmffMuxer muxer;
        ASSERT_TRUE(muxer.register_track(config(0)));
        const auto refused = muxer.register_track(c.track);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), IsoBmffError::invalid_track());
        // Nothing changed: one trak, and the refused stream takes no samples.
        ASSERT_TRUE(muxer.push_sample(sample(0, 0, true)));
        EXPECT_EQ(find_all(drain(muxer), "moov/trak").size(), 1u);
        // In the duplicate case stream 0 is the track registered first, which does accept samples,
        // so this check applies to the other cases.
        if (c.track.stream_id != 0) {
            EXPECT_FALSE(muxer.push_sample(sample(c.track.stream_id, 0, true)));
        }
    }
}

TEST(IsoBmffMuxer, AcceptsTheLargestStreamIdWhoseTrackIdFits) {
    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(0xFFFFFFFE)));
    ASSERT_TRUE(muxer.push_sample(sample(0xFFFFFFFE, 0, true)));
    muxer.finish();
    const auto out = drain(muxer);
    EXPECT_EQ(find_box(out, "moov/trak/tkhd").u32(20), 0xFFFFFFFFu);
    EXPECT_EQ(fragments_of(out).at(0).track_id, 0xFFFFFFFFu);
}

// The first accepted sample writes moov, and moov has to list every track. A later registration
// would have no trak or trex, so it fails, and samples for that stream fail with it.
TEST(IsoBmffMuxer, RefusesTracksOnceTheInitialisationSegmentIsWritten) {
    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(0)));
    ASSERT_TRUE(muxer.push_sample(sample(0, 0, true)));
    const auto late = muxer.register_track(config(1, Mp4CodecKind::Aac));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), IsoBmffError::invalid_track());
    EXPECT_FALSE(muxer.push_sample(sample(1, 0, true)));
    muxer.finish();
    const auto fragments = fragments_of(drain(muxer));
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0].track_id, 1u);
}

// The stream is looked up before anything is written. A refused sample therefore does not trigger
// the initialisation segment, and finish has nothing to close.
TEST(IsoBmffMuxer, RefusesSamplesOfUnregisteredStreamsWithoutWritingAnything) {
    IsoBmffMuxer muxer;
    const auto refused_without_tracks = muxer.push_sample(sample(0, 0, true));
    ASSERT_FALSE(refused_without_tracks);
    EXPECT_EQ(refused_without_tracks.error(), IsoBmffError::invalid_sample());
    ASSERT_TRUE(muxer.register_track(config(0)));
    const auto refused = muxer.push_sample(sample(3, 0, true));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), IsoBmffError::invalid_sample());
    muxer.finish();
    EXPECT_TRUE(drain(muxer).empty());
}

// Each time is multiplied by the numerator, here 2^62. A pts or duration of 2 gives 2^63, one more
// than a signed 64-bit value holds, and a dts of -3 falls below -2^63. Each of the three is
// checked on its own.
TEST(IsoBmffMuxer, RefusesSamplesWhoseScaledTimesOverflow) {
    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(0, Mp4CodecKind::Av1, {std::uint64_t{1} << 62, 1})));
    for (const auto& [pts, dts, duration] :
         {std::tuple{2, 0, 0}, std::tuple{0, -3, 0}, std::tuple{0, 0, 2}}) {
        SCOPED_TRACE(::testing::Message() << pts << " " << dts << " " << duration);
        const auto refused = muxer.push_sample(Sample{bytes("AA"), pts, dts, duration, 0, true});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), IsoBmffError::invalid_sample());
    }
    EXPECT_EQ(drain(muxer).size(), 0u);
    // A value of 1 scales to 2^62 and fits. That this sample is accepted also shows that the
    // refused ones left no state behind.
    ASSERT_TRUE(muxer.push_sample(Sample{bytes("AA"), 1, 1, 1, 0, true}));
    muxer.finish();
    const auto fragments = fragments_of(drain(muxer));
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0].base_decode_time, std::uint64_t{1} << 62);
}

// Stream 4 is registered before stream 0, so the expected bytes show registration order, not id
// order. The pushed sample itself waits in an open fragment, which is why nothing follows moov
// yet.
TEST(IsoBmffMuxer, FirstSampleWritesExactlyTheInitialisationSegment) {
    IsoBmffMuxer muxer;
    std::vector<Mp4TrackConfig> tracks = {config(4, Mp4CodecKind::Aac, {1, 48000}),
                                          config(0, Mp4CodecKind::Vp9, {1, 90000})};
    tracks[0].codec_config = bytes("11 90");
    tracks[1].width = 640;
    tracks[1].height = 360;
    for (const auto& track : tracks) ASSERT_TRUE(muxer.register_track(track));
    EXPECT_EQ(drain(muxer).size(), 0u);

    ASSERT_TRUE(muxer.push_sample(sample(0, 0, true)));
    std::vector<std::uint8_t> expected;
    write_ftyp(expected, tracks);
    write_moov(expected, tracks);
    EXPECT_EQ(hex(drain(muxer)), hex(expected));
}

// The push that triggers the initialisation segment first looks for a configuration in its own
// sample, so the AVC track gets a real avcC. The AAC track has sent nothing by then and stays with
// the placeholder for good.
TEST(IsoBmffMuxer, TakesTheConfigurationFromTheFirstSampleThatCarriesIt) {
    // An SPS and a PPS behind 4-byte start codes and a slice behind a 3-byte one. The expected
    // record and payload come from the codec's own converter, so the test checks that the muxer
    // uses that result unchanged.
    const auto access_unit =
        hex_bytes("00 00 00 01 67 4D 40 1E AC D9  00 00 00 01 68 EE 3C 80  00 00 01 65 88 84 21");
    const auto converted = codec::avc_annex_b_to_length_prefixed(access_unit);
    ASSERT_TRUE(converted.config.has_value());

    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(0, Mp4CodecKind::Avc)));
    ASSERT_TRUE(muxer.register_track(config(1, Mp4CodecKind::Aac, {1, 48000})));
    ASSERT_TRUE(muxer.push_sample(Sample{Bytes::copy_of(access_unit), 0, 0, 40, 0, true}));
    // AAC: the ADTS header goes; its AudioSpecificConfig (11 90) comes too late for moov.
    ASSERT_TRUE(
        muxer.push_sample(Sample{bytes("FF F1 4C 80 02 FF FC 21 22"), 0, 0, 1024, 1, true}));
    muxer.set_track_config(1, bytes("11 90"));  // after the initialisation segment: dropped
    muxer.finish();
    const auto out = drain(muxer);

    EXPECT_EQ(hex(find_box(out, "moov/trak/mdia/minf/stbl/stsd/avc1/avcC").bytes.subspan(8)),
              hex(*converted.config));
    // The last 7 bytes of esds are the decoder-specific info, 05 02 and two bytes of
    // configuration, and the 3 closing bytes.
    EXPECT_EQ(hex(find_box(out, "moov/trak/mdia/minf/stbl/stsd/mp4a/esds").bytes.last(7)),
              "05 02 12 10 06 01 02");  // the placeholder
    const auto fragments = fragments_of(out);
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(hex(fragments[0].payload), hex(converted.payload));  // parameter sets stay in-band
    // The 7 bytes of ADTS header are gone and the two bytes of frame data remain.
    EXPECT_EQ(hex(fragments[1].payload), "21 22");
}

// A 4-byte length can look like a start code: 300 is 00 00 01 2C and 1 is 00 00 00 01. What tells
// the two forms apart is whether the lengths lead exactly to the end of the data. If they do, the
// payload is stored as it is; otherwise it is converted from Annex B.
TEST(IsoBmffMuxer, KeepsLengthPrefixedAccessUnitsThatBeginLikeAStartCode) {
    // Builds two length-prefixed units. The size must be from 1 to 65535: just its low two bytes
    // are written, and the filler takes size - 1 bytes after the unit's first one.
    auto prefixed = [](std::size_t first_unit_size) {
        std::vector<std::uint8_t> au = {0, 0, static_cast<std::uint8_t>(first_unit_size >> 8),
                                        static_cast<std::uint8_t>(first_unit_size)};
        au.push_back(0x06);  // SEI, then filler
        au.insert(au.end(), first_unit_size - 1, 0x5A);
        au.insert(au.end(), {0, 0, 0, 3, 0x41, 0x9A, 0x02});  // a slice
        return au;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool converted;
    };
    // Read as lengths, the first Annex B case has a unit of 1 byte and then a length of F0 00 00
    // 01, far past the end. The second starts with 00 00 01 09 = 265 while 6 bytes are left.
    const Case cases[] = {
        {"first unit of 300 bytes: 00 00 01 2C", prefixed(300), false},
        {"first unit of 1 byte: 00 00 00 01", prefixed(1), false},
        {"first unit of 600 bytes", prefixed(600), false},
        {"Annex B", hex_bytes("00 00 00 01 09 F0 00 00 01 41 9A 02"), true},
        {"Annex B whose units do not chain up", hex_bytes("00 00 01 09 F0 00 00 01 41 9A"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Mp4CodecKind kind : {Mp4CodecKind::Avc, Mp4CodecKind::Hevc}) {
            IsoBmffMuxer muxer;
            ASSERT_TRUE(muxer.register_track(config(0, kind)));
            ASSERT_TRUE(muxer.push_sample(Sample{Bytes::copy_of(c.payload), 0, 0, 1, 0, true}));
            muxer.finish();
            const auto fragments = fragments_of(drain(muxer));
            ASSERT_EQ(fragments.size(), 1u);
            // One comparison covers both outcomes: a kept payload must be identical and a
            // converted one must differ.
            EXPECT_EQ(fragments[0].payload == c.payload, !c.converted);
        }
    }
}

// The first configuration of a track wins, whether it came with the registration or through
// set_track_config. The call has no result that the test could check: an unknown stream or a
// second configuration is dropped silently, so moov is where the outcome shows.
TEST(IsoBmffMuxer, StoresAConfigurationOnlyBeforeTheInitialisationSegmentAndOnlyOnce) {
    IsoBmffMuxer muxer;
    Mp4TrackConfig with_config = config(1, Mp4CodecKind::Av1);
    with_config.codec_config = bytes("81 00 0C 00");
    ASSERT_TRUE(muxer.register_track(config(0, Mp4CodecKind::Av1)));
    ASSERT_TRUE(muxer.register_track(with_config));
    muxer.set_track_config(7, bytes("81 11 11 11"));  // no such track
    muxer.set_track_config(0, bytes("81 04 0C 00"));
    muxer.set_track_config(0, bytes("81 22 22 22"));  // already has one
    muxer.set_track_config(1, bytes("81 33 33 33"));  // already has one
    ASSERT_TRUE(muxer.push_sample(sample(0, 0, true)));
    const auto out = drain(muxer);
    const auto av1c = find_all(out, "moov/trak/mdia/minf/stbl/stsd/av01/av1C");
    ASSERT_EQ(av1c.size(), 2u);
    EXPECT_EQ(hex(av1c[0].bytes.subspan(8)), "81 04 0C 00");
    EXPECT_EQ(hex(av1c[1].bytes.subspan(8)), "81 00 0C 00");
}

// A fragment closes in three ways: when a sync sample arrives and the open fragment already has
// samples, when the batch size is reached, and at finish. The sync sample starts the next
// fragment, so each can be decoded from its first sample. AAC frames are all sync and are cut by
// the batch alone; Opus packets are cut at each one.
TEST(IsoBmffMuxer, ClosesFragmentsAtSyncSamplesAtTheBatchAndAtFinish) {
    struct Case {
        const char* name;
        Mp4CodecKind kind;
        std::size_t batch;
        std::vector<bool> syncs;
        std::vector<std::size_t> closed_before_finish;
        std::vector<std::size_t> closed_at_finish;
    };
    // Expands runs of (count, sync) into one flag per sample; {1, true}, {9, false} gives a sync
    // sample and nine that are not.
    auto pattern = [](std::initializer_list<std::pair<std::size_t, bool>> runs) {
        std::vector<bool> syncs;
        for (const auto& [count, sync] : runs) syncs.insert(syncs.end(), count, sync);
        return syncs;
    };
    constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();
    // In the first case the 11th sample is sync and closes the 10 before it, leaving 5 for finish.
    // In the second the 30th sample fills the batch and closes it with its own push. The three
    // Opus packets close two fragments, since the last one waits for a successor. SIZE_MAX must
    // neither overflow a count nor be reserved up front.
    const Case cases[] = {
        {"video: a sync sample after 10 samples", Mp4CodecKind::Avc, 30,
         pattern({{1, true}, {9, false}, {1, true}, {4, false}}), {10}, {5}},
        {"video: 30 non-sync samples close at the 30th", Mp4CodecKind::Hevc, 30,
         pattern({{1, true}, {29, false}, {2, false}}), {30}, {2}},
        {"AAC frames, all sync, batch 3", Mp4CodecKind::Aac, 3, pattern({{7, true}}), {3, 3}, {1}},
        {"Opus packets, all sync", Mp4CodecKind::Opus, 30, pattern({{3, true}}), {1, 1}, {1}},
        {"batch 0 counts as 1", Mp4CodecKind::Vp9, 0, pattern({{3, false}}), {1, 1, 1}, {}},
        {"a batch of SIZE_MAX", Mp4CodecKind::Av1, kHuge, pattern({{1, true}, {99, false}}), {},
         {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto muxer = IsoBmffMuxer::with_fragment_batch(c.batch);
        ASSERT_TRUE(muxer.register_track(config(0, c.kind)));
        for (std::size_t i = 0; i < c.syncs.size(); ++i) {
            ASSERT_TRUE(
                muxer.push_sample(sample(0, static_cast<std::int64_t>(i) * 10, c.syncs[i])));
        }
        auto out = drain(muxer);
        EXPECT_EQ(sample_counts(fragments_of(out)), c.closed_before_finish);
        const std::size_t before = out.size();
        muxer.finish();
        muxer.poll_bytes(out);
        // poll_bytes appends to what is already in `out`, so parsing starts at the old size to see
        // just the fragments that finish closed.
        EXPECT_EQ(sample_counts(fragments_of(std::span(out).subspan(before))), c.closed_at_finish);
    }
}

// A sample's duration is the step to the next decode time. The last one has no successor and uses
// its own duration if that is positive, else the one before it, else 1.
TEST(IsoBmffMuxer, DurationsFollowTheNextDecodeTime) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::int64_t>> dts_and_duration;
        std::vector<std::uint32_t> durations;
    };
    // Steps that are zero or negative become 1: from 1000 to 500 and from 500 to 500 give 1 and 1.
    // Values past 32 bits are held at 0xFFFFFFFF, both for a step of 2^40 and for a given duration
    // of 2^33.
    const Case cases[] = {
        {"the last without a duration takes the one before", {{0, 0}, {100, 0}}, {100, 100}},
        {"a lone sample without a duration", {{0, 0}}, {1}},
        {"a negative duration counts as none", {{0, 0}, {100, -5}}, {100, 100}},
        {"a lone negative duration", {{0, -5}}, {1}},
        {"the last keeps its own", {{0, 0}, {100, 7}}, {100, 7}},
        {"beyond 32 bits", {{0, 0}, {100, std::int64_t{1} << 33}}, {100, 0xFFFFFFFF}},
        {"decreasing and equal decode times", {{1000, 0}, {500, 0}, {500, 9}}, {1, 1, 9}},
        {"a gap beyond 32 bits", {{0, 0}, {std::int64_t{1} << 40, 5}}, {0xFFFFFFFF, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsoBmffMuxer muxer;
        ASSERT_TRUE(muxer.register_track(config(0)));
        for (const auto& [dts, duration] : c.dts_and_duration) {
            // No sample is sync, so all of a case stay in one fragment.
            ASSERT_TRUE(muxer.push_sample(sample(0, dts, false, duration)));
        }
        muxer.finish();
        const auto fragments = fragments_of(drain(muxer));
        ASSERT_EQ(fragments.size(), 1u);
        EXPECT_EQ(durations(fragments[0]), c.durations);
    }
}

// The offset is pts - dts, held within 32 signed bits. trun version 0 reads offsets as unsigned,
// so a fragment with a negative one has to use version 1.
TEST(IsoBmffMuxer, CompositionOffsetsAreClampedAndNegativeOnesMakeTheTrunSigned) {
    struct Case {
        const char* name;
        std::int64_t pts;
        std::int64_t dts;
        std::int32_t offset;
        std::uint8_t trun_version;
    };
    // In the last case the difference is 2^64 - 1, which overflows 64 signed bits too. The
    // subtraction itself must saturate; clamping a wrapped result would give -1.
    const Case cases[] = {
        {"pts after dts", 300, 100, 200, 0},
        {"pts before dts", 100, 300, -200, 1},
        {"2^40 apart", std::int64_t{1} << 40, 0, std::numeric_limits<std::int32_t>::max(), 0},
        {"-2^40 apart", 0, std::int64_t{1} << 40, std::numeric_limits<std::int32_t>::min(), 1},
        {"the full signed range apart", std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int32_t>::max(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IsoBmffMuxer muxer;
        ASSERT_TRUE(muxer.register_track(config(0, Mp4CodecKind::Hevc)));
        // This sample has an offset of 0, so the trun version depends on the second sample alone.
        ASSERT_TRUE(muxer.push_sample(Sample{bytes("AA"), 0, 0, 1, 0, true}));
        ASSERT_TRUE(muxer.push_sample(Sample{bytes("BB"), c.pts, c.dts, 1, 0, false}));
        muxer.finish();
        const auto fragments = fragments_of(drain(muxer));
        ASSERT_EQ(fragments.size(), 1u);
        EXPECT_EQ(fragments[0].samples.at(1).composition_offset, c.offset);
        EXPECT_EQ(fragments[0].trun_version, c.trun_version);
    }
}

// The base decode time in tfdt is unsigned, so a track that starts at -2 has 2 added to all its
// decode times: -2 to 5 become 0 to 7.
TEST(IsoBmffMuxer, DecodeTimesOfATrackShiftByItsFirstNegativeDts) {
    // Two B-frames: dts starts two frames before pts. Sync samples at decode positions 0 and 4.
    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(0, Mp4CodecKind::Avc, {1, 25})));
    ASSERT_TRUE(muxer.register_track(config(1, Mp4CodecKind::Aac, {1, 25})));
    const std::int64_t pts[] = {0, 3, 1, 2, 4, 7, 5, 6};
    for (std::int64_t i = 0; i < 8; ++i) {
        // Every fourth sample is sync, which splits the eight into two fragments of four; the
        // second starts at dts 2, shifted to 4.
        ASSERT_TRUE(muxer.push_sample(Sample{bytes("AA"), pts[i], i - 2, 1, 0, i % 4 == 0}));
    }
    ASSERT_TRUE(muxer.push_sample(Sample{bytes("BB"), 3, 3, 1, 1, true}));
    muxer.finish();
    const auto fragments = fragments_of(drain(muxer));
    ASSERT_EQ(fragments.size(), 3u);
    EXPECT_EQ(fragments[0].base_decode_time, 0u);
    // The offset comes from the times as given, 0 - (-2) = 2. With the shifted dts it would be 0
    // and the frames would be shown in the wrong places.
    EXPECT_EQ(fragments[0].samples[0].composition_offset, 2);
    EXPECT_EQ(durations(fragments[0]), (std::vector<std::uint32_t>{1, 1, 1, 1}));
    EXPECT_EQ(fragments[1].base_decode_time, 4u);  // follows on from the first fragment
    EXPECT_EQ(fragments[2].track_id, 2u);
    EXPECT_EQ(fragments[2].base_decode_time, 3u);  // another track keeps its own times
}

// 1001/30000 gives a timescale of 30000 and a factor of 1001 for pts, dts and duration alike. 2/50
// is reduced to 1/25 first, so its factor is 1, not 2.
TEST(IsoBmffMuxer, TimeBaseNumeratorScalesTimesIntoTheTimescale) {
    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(0, Mp4CodecKind::Avc, {1001, 30000})));
    ASSERT_TRUE(muxer.register_track(config(1, Mp4CodecKind::Aac, {2, 50})));
    for (std::int64_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(muxer.push_sample(Sample{bytes("AA"), i + 1, i, 1, 0, i % 2 == 0}));
        ASSERT_TRUE(muxer.push_sample(Sample{bytes("BB"), i, i, 1, 1, true}));
    }
    muxer.finish();
    const auto out = drain(muxer);
    const auto mdhd = find_all(out, "moov/trak/mdia/mdhd");
    ASSERT_EQ(mdhd.size(), 2u);
    EXPECT_EQ(mdhd[0].u32(20), 30000u);
    EXPECT_EQ(mdhd[1].u32(20), 25u);
    const auto fragments = fragments_of(out);
    ASSERT_EQ(fragments.size(), 3u);  // video: two of two; audio: one of four at finish
    // The second video fragment starts with sample 2, and 2 * 1001 = 2002.
    EXPECT_EQ(fragments[1].base_decode_time, 2002u);
    EXPECT_EQ(durations(fragments[1]), (std::vector<std::uint32_t>{1001, 1001}));
    EXPECT_EQ(fragments[1].samples[0].composition_offset, 1001);
    EXPECT_EQ(durations(fragments[2]), (std::vector<std::uint32_t>{1, 1, 1, 1}));
}

// The moof size 0x78 = 120 is its header 8, mfhd 16 and traf 96. The trun data offset counts from
// the start of moof, as the tfhd flag 02 00 00 asks, so 0x80 = 128 is moof plus the 8-byte mdat
// header. The second sample's last field is its composition offset, 80 - 40 = 0x28.
TEST(IsoBmffMuxer, TwoSampleFragmentIsLaidOutByteForByte) {
    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(0)));
    ASSERT_TRUE(muxer.push_sample(Sample{bytes("AA BB"), 0, 0, 40, 0, true}));
    ASSERT_TRUE(muxer.push_sample(Sample{bytes("CC"), 80, 40, 40, 0, false}));
    // Takes the initialisation segment out first, so that the next drain begins at moof.
    const std::size_t init_size = drain(muxer).size();
    EXPECT_GT(init_size, 0u);
    muxer.finish();
    EXPECT_EQ(hex(drain(muxer)),
              hex(layout("00 00 00 78 'moof'"
                         "  00 00 00 10 'mfhd' 00 00 00 00 00 00 00 01"
                         "  00 00 00 60 'traf'"
                         "    00 00 00 10 'tfhd' 00 02 00 00 00 00 00 01"
                         "    00 00 00 14 'tfdt' 01 00 00 00 {8}"
                         "    00 00 00 34 'trun' 00 00 0F 01 00 00 00 02 00 00 00 80"
                         "      00 00 00 28 00 00 00 02 02 00 00 00 00 00 00 00"
                         "      00 00 00 28 00 00 00 01 01 01 00 00 00 00 00 28"
                         "00 00 00 0B 'mdat' AA BB CC")));
}

// Stream 2 is registered and fed first, yet finish closes stream 1 first because its track_ID is 2
// against 3. finish does not end the muxer: it takes further samples, and the sequence numbers run
// on from 1 to 3 without starting again.
TEST(IsoBmffMuxer, FinishClosesFragmentsInTrackIdOrderAndTheWriterGoesOn) {
    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(2)));
    ASSERT_TRUE(muxer.register_track(config(1)));
    ASSERT_TRUE(muxer.push_sample(sample(2, 0, true)));
    ASSERT_TRUE(muxer.push_sample(sample(1, 0, true)));
    muxer.finish();
    ASSERT_TRUE(muxer.push_sample(sample(2, 10, true)));
    muxer.finish();
    const auto fragments = fragments_of(drain(muxer));
    ASSERT_EQ(fragments.size(), 3u);
    EXPECT_EQ(fragments[0].track_id, 2u);
    EXPECT_EQ(fragments[1].track_id, 3u);
    EXPECT_EQ(fragments[2].track_id, 3u);
    EXPECT_EQ(fragments[2].base_decode_time, 10u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(fragments[i].sequence_number, i + 1);
}

// The initialisation segment is tied to the first accepted sample, so registering a track and
// finishing yields no bytes at all, not an empty file with a moov.
TEST(IsoBmffMuxer, FinishWithoutSamplesWritesNothing) {
    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(0)));
    muxer.finish();
    std::vector<std::uint8_t> out;
    EXPECT_EQ(muxer.poll_bytes(out), 0u);
    EXPECT_TRUE(out.empty());
}

// Random bytes without two zeros in a row, so that no start code appears inside.
std::vector<std::uint8_t> unit_body(std::size_t size, std::mt19937& rng) {
    std::vector<std::uint8_t> body(size);
    // The values run from 1 to 255, so a body has no zero at all and cannot form a start code
    // together with the bytes around it.
    for (auto& b : body) b = static_cast<std::uint8_t>(1 + rng() % 255);
    return body;
}

// A placement gives an offset into the whole output, not into the bytes still waiting to be
// polled. Polling after each pair of samples empties the buffer many times, so an offset that
// forgot the bytes already handed over would point at the wrong place.
TEST(IsoBmffMuxer, PlacementsPointAtEverySampleAcrossPollsThatEmptyTheBuffer) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    auto muxer = IsoBmffMuxer::with_fragment_batch(4);
    muxer.enable_placements();
    ASSERT_TRUE(muxer.register_track(config(0, Mp4CodecKind::Avc)));
    ASSERT_TRUE(muxer.register_track(config(9, Mp4CodecKind::Aac, {1, 48000})));

    // Stream id and dts together identify a sample; the placements are matched on them because
    // they come in fragment order, not in push order.
    struct Pushed {
        std::uint32_t stream_id;
        std::int64_t dts;
        std::vector<std::uint8_t> stored;  // the bytes the file must hold for it
    };
    std::vector<Pushed> pushed;
    std::vector<std::uint8_t> stream;
    for (std::int64_t i = 0; i < 40; ++i) {
        // H.264 behind a 3-byte start code: stored one byte longer, behind a 4-byte length.
        auto body = unit_body(4000 + static_cast<std::size_t>(i), rng);
        std::vector<std::uint8_t> annex_b = {0, 0, 1};
        annex_b.insert(annex_b.end(), body.begin(), body.end());
        // Two bytes are enough for the length: bodies run from 4000 to 4039 bytes, and 4000 is 0F
        // A0.
        std::vector<std::uint8_t> stored = {0, 0, static_cast<std::uint8_t>(body.size() >> 8),
                                            static_cast<std::uint8_t>(body.size())};
        stored.insert(stored.end(), body.begin(), body.end());
        ASSERT_TRUE(
            muxer.push_sample(Sample{Bytes::copy_of(annex_b), i * 40, i * 40, 40, 0, i % 10 == 0}));
        pushed.push_back({0, i * 40, stored});

        // An ADTS header, which is not stored: the placement must point past it, at the 400 bytes
        // of frame data.
        auto frame = hex_bytes("FF F1 50 80 02 FF FC");
        const auto aac = unit_body(400, rng);
        frame.insert(frame.end(), aac.begin(), aac.end());
        ASSERT_TRUE(
            muxer.push_sample(Sample{Bytes::copy_of(frame), i * 1920, i * 1920, 1920, 9, true}));
        pushed.push_back({9, i * 1920, aac});
        muxer.poll_bytes(stream);
    }
    muxer.finish();
    muxer.poll_bytes(stream);
    // The samples alone make up more than 176,000 bytes, so offsets are tested beyond 131,072.
    ASSERT_GT(stream.size(), 2u * 65536u);

    std::vector<SamplePlacement> placements;
    muxer.poll_placements(placements);
    ASSERT_EQ(placements.size(), pushed.size());
    // Placements are handed over once, like the bytes; a second poll adds nothing.
    std::vector<SamplePlacement> again;
    muxer.poll_placements(again);
    EXPECT_TRUE(again.empty());

    // Zero is a proper lower bound even for the first sample, since the initialisation segment and
    // a moof come before it.
    std::uint64_t last_offset = 0;
    std::size_t matched = 0;
    for (const auto& p : placements) {
        EXPECT_GT(p.offset, last_offset);  // writing order is output order
        last_offset = p.offset;
        // Has to hold before the span is cut below, hence an assertion that stops the test.
        ASSERT_LE(p.offset + p.size, stream.size());
        const auto it = std::ranges::find_if(
            pushed, [&](const Pushed& s) { return s.stream_id == p.stream_id && s.dts == p.dts; });
        ASSERT_NE(it, pushed.end());
        EXPECT_EQ(p.size, it->stored.size());
        EXPECT_TRUE(std::ranges::equal(std::span(stream).subspan(p.offset, p.size), it->stored))
            << "sample of stream " << p.stream_id << " at dts " << p.dts;
        ++matched;
    }
    EXPECT_EQ(matched, pushed.size());
}

// The pushed sample is written by finish, so there would be a placement to report; without
// enable_placements the list stays empty.
TEST(IsoBmffMuxer, RecordsNoPlacementsUnlessAskedTo) {
    IsoBmffMuxer muxer;
    ASSERT_TRUE(muxer.register_track(config(0)));
    ASSERT_TRUE(muxer.push_sample(sample(0, 0, true)));
    muxer.finish();
    std::vector<SamplePlacement> placements;
    muxer.poll_placements(placements);
    EXPECT_TRUE(placements.empty());
}

}  // namespace
}  // namespace tavrinel::container::isobmff

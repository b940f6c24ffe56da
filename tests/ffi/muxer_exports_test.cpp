// The generic muxer exports through their C interface: creation per format, argument and state
// checks, the status of every refusal on each format, byte and placement polls, and the
// poisoned handle (reached through the test-only fault seam).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "container/isobmff/mp4_test_support.hpp"
#include "ffi/fault_seam.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
namespace mp4 = container::isobmff::testing;

// Drives muxer handles through the order the exports demand: add tracks, begin, push packets,
// flush, poll. The helpers build zeroed C records and copy each polled buffer before giving it
// back, while the fixture holds the handles until teardown. Most tests run both containers,
// because they share the state and argument checks but differ in what they refuse, in when the
// header appears and in whether placements can be polled. Statuses are compared as plain numbers,
// so a changed value in the C interface fails here even if its named constant changes along with
// it.
const Bytes8 kEbmlStart = {0x1A, 0x45, 0xDF, 0xA3};

// The record is zeroed first, so the codec configuration is NULL with length 0, which both formats
// accept; a test then alters just the field it is about. With a timebase of 1/1000 a pts is a
// count of milliseconds.
TavrinelVideoTrackConfig video(std::uint32_t stream_id, std::uint32_t codec = TAVRINEL_CODEC_AV1) {
    TavrinelVideoTrackConfig c{};
    c.stream_id = stream_id;
    c.codec = codec;
    c.timebase.num = 1;
    c.timebase.den = 1000;
    c.width = 64;
    c.height = 48;
    return c;
}

// One tick is one sample, since timebase and sample rate are both 48000: a pts of 48000 is one
// second.
TavrinelAudioTrackConfig audio(std::uint32_t stream_id, std::uint32_t codec = TAVRINEL_CODEC_OPUS) {
    TavrinelAudioTrackConfig c{};
    c.stream_id = stream_id;
    c.codec = codec;
    c.timebase.num = 1;
    c.timebase.den = 48000;
    c.sample_rate = 48000;
    c.channels = 2;
    return c;
}

// The record borrows `data`: the vector must stay alive and unresized until the push returns. Pts
// and dts are the same, so packets built here are never reordered.
TavrinelPacket packet(std::uint32_t stream_id, std::int64_t pts, bool key, const Bytes8& data) {
    TavrinelPacket p{};
    p.stream_id = stream_id;
    p.pts = p.dts = pts;
    p.duration = 40;
    p.keyframe = key ? 1 : 0;
    // An empty vector may still return a non-null data(), so NULL is set explicitly; a test that
    // then raises `len` gets the "NULL with a length" case.
    p.data = data.empty() ? nullptr : data.data();
    p.len = data.size();
    return p;
}

// Needs a muxer that has begun, since before that the poll answers 2. Each call takes what is
// pending, so a second call with no work in between returns an empty vector.
Bytes8 poll(TavrinelMuxer* muxer) {
    std::uint8_t* data = nullptr;
    // A stale length: if the export left it untouched when nothing is pending, NULL data with
    // 12345 would fail the pairing check below.
    std::size_t len = 12345;
    EXPECT_EQ(tavrinel_muxer_poll_bytes(muxer, &data, &len), 0);
    EXPECT_EQ(data == nullptr, len == 0);
    Bytes8 copy(data, data + len);
    // The buffer belongs to the caller and goes back with the length it came with; when nothing
    // was pending this passes NULL and 0.
    tavrinel_buffer_free(data, len);
    return copy;
}

// Matches at any offset, so tests need not fix the container layout. Needles should be long enough
// not to turn up by chance, which is why the WebM ones include the element's ID and size.
bool contains(const Bytes8& haystack, const Bytes8& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

class MuxerExports : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early. Disarming comes first so that a fault still
    // armed cannot strike during the closes or in the next test.
    void TearDown() override {
        fault_seam::disarm();
        for (TavrinelMuxer* m : made) tavrinel_muxer_close(m);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A null handle
    // is still recorded, which is harmless as close accepts NULL.
    TavrinelMuxer* keep(TavrinelMuxer* m) {
        EXPECT_NE(m, nullptr);
        made.push_back(m);
        return m;
    }
    TavrinelMuxer* webm() { return keep(tavrinel_muxer_create_for_format(1)); }
    TavrinelMuxer* mp4() { return keep(tavrinel_muxer_create()); }

    std::vector<TavrinelMuxer*> made;
};

// Only 1 selects WebM; 2 and 7 show that an unknown number falls back to MP4 and is not refused.
TEST_F(MuxerExports, FormatOneIsWebMAndEveryOtherFormatFragmentedMp4) {
    for (std::uint32_t format : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(format);
        TavrinelMuxer* m = keep(tavrinel_muxer_create_for_format(format));
        const auto v = video(1);
        ASSERT_EQ(tavrinel_muxer_add_video_track(m, &v), 0);
        ASSERT_EQ(tavrinel_muxer_begin(m), 0);
        const Bytes8 header = poll(m);
        if (format == 1) {
            // The three-iterator std::equal reads four bytes from the header without checking its
            // end, so the size has to be asserted first.
            ASSERT_GE(header.size(), 4u);
            EXPECT_TRUE(std::equal(kEbmlStart.begin(), kEbmlStart.end(), header.begin()));
        } else {
            EXPECT_TRUE(header.empty());  // the initialisation segment comes with the first sample
        }
        TavrinelPlacement* placements = nullptr;
        std::size_t count = 9;
        // WebM answers "wrong state" to a placement poll even after begin. MP4 accepts it but has
        // none to give, as no sample was pushed. Both must overwrite the stale count of 9.
        EXPECT_EQ(tavrinel_muxer_poll_placements(m, &placements, &count), format == 1 ? 2 : 0);
        EXPECT_EQ(placements, nullptr);
        EXPECT_EQ(count, 0u);
    }
}

// The muxer has not begun, so a push, poll or flush with good arguments would answer 2. Getting 1
// from the bad calls shows that arguments are checked before state.
TEST_F(MuxerExports, ArgumentsAreCheckedBeforeAnythingElse) {
    TavrinelMuxer* m = mp4();
    const auto v = video(1);
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
    TavrinelPlacement* placements = nullptr;
    const TavrinelPacket p = packet(1, 0, true, {1});
    EXPECT_EQ(tavrinel_muxer_add_video_track(nullptr, &v), 1);
    EXPECT_EQ(tavrinel_muxer_add_video_track(m, nullptr), 1);
    EXPECT_EQ(tavrinel_muxer_add_audio_track(m, nullptr), 1);
    EXPECT_EQ(tavrinel_muxer_begin(nullptr), 1);
    EXPECT_EQ(tavrinel_muxer_push_packet(m, nullptr), 1);
    EXPECT_EQ(tavrinel_muxer_push_packet(nullptr, &p), 1);
    EXPECT_EQ(tavrinel_muxer_poll_bytes(m, nullptr, &len), 1);
    EXPECT_EQ(tavrinel_muxer_poll_bytes(m, &data, nullptr), 1);
    EXPECT_EQ(tavrinel_muxer_poll_placements(m, nullptr, &len), 1);
    EXPECT_EQ(tavrinel_muxer_poll_placements(m, &placements, nullptr), 1);
    EXPECT_EQ(tavrinel_muxer_flush(nullptr), 1);
    tavrinel_muxer_close(nullptr);

    // The packet's data check comes before the state check.
    TavrinelPacket hollow = packet(1, 0, true, {});
    hollow.len = 4;
    EXPECT_EQ(tavrinel_muxer_push_packet(m, &hollow), 1);
}

TEST_F(MuxerExports, TrackRecordsThatNameNoTrackAreInvalidArguments) {
    struct Case {
        const char* name;
        TavrinelVideoTrackConfig config;
    };
    // Starts from a valid record and spoils one field, so each refusal has a single possible
    // cause.
    auto with = [](auto change) {
        TavrinelVideoTrackConfig c = video(1);
        change(c);
        return c;
    };
    const Case cases[] = {
        {"configuration NULL with a length", with([](auto& c) { c.codec_config_len = 3; })},
        {"codec 19", with([](auto& c) { c.codec = 19; })},
        {"codec 2^32 - 1", with([](auto& c) { c.codec = 0xFFFFFFFFu; })},
        {"zero den", with([](auto& c) { c.timebase.den = 0; })},
    };
    for (TavrinelMuxer* m : {mp4(), webm()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(tavrinel_muxer_add_video_track(m, &c.config), 1);
        }
        auto a = audio(2);
        a.timebase.den = 0;
        EXPECT_EQ(tavrinel_muxer_add_audio_track(m, &a), 1);
        // Nothing was registered: the ids are still free.
        const auto v = video(1);
        // Had a refused record been kept, id 1 would now be a duplicate: 3 on MP4, 5 on WebM.
        EXPECT_EQ(tavrinel_muxer_add_video_track(m, &v), 0);
        // Only the denominator is repaired, which proves it was the sole reason for the refusal
        // above.
        a.timebase.den = 48000;
        EXPECT_EQ(tavrinel_muxer_add_audio_track(m, &a), 0);
    }
}

TEST_F(MuxerExports, OperationsOutOfOrderAnswerWrongStateAndChangeNothing) {
    for (TavrinelMuxer* m : {mp4(), webm()}) {
        const auto v = video(1);
        const Bytes8 payload = {1, 2, 3};
        const TavrinelPacket p = packet(1, 0, true, payload);
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        ASSERT_EQ(tavrinel_muxer_add_video_track(m, &v), 0);
        EXPECT_EQ(tavrinel_muxer_push_packet(m, &p), 2);
        EXPECT_EQ(tavrinel_muxer_poll_bytes(m, &data, &len), 2);
        EXPECT_EQ(tavrinel_muxer_flush(m), 2);
        TavrinelPlacement* placements = nullptr;
        EXPECT_EQ(tavrinel_muxer_poll_placements(m, &placements, &len), 2);

        ASSERT_EQ(tavrinel_muxer_begin(m), 0);
        // Takes the header out of the way, so that the empty poll after the second begin can only
        // mean that nothing new was written. On MP4 it is already empty.
        const Bytes8 header = poll(m);
        EXPECT_EQ(tavrinel_muxer_begin(m), 2);
        EXPECT_TRUE(poll(m).empty()) << "a second begin wrote the header again";
        const auto later = video(2);
        // Begin closes registration for good, even for an unused id.
        EXPECT_EQ(tavrinel_muxer_add_video_track(m, &later), 2);
        EXPECT_EQ(tavrinel_muxer_push_packet(m, &p), 0);
        EXPECT_EQ(tavrinel_muxer_flush(m), 0);
        const Bytes8 body = poll(m);
        EXPECT_TRUE(contains(body, payload));
        const auto later_packet = packet(2, 40, true, payload);
        // Stream 2 was refused above, so its packet must be too. Only "not 0" is asked, because
        // the formats use different codes for an unregistered stream.
        EXPECT_NE(tavrinel_muxer_push_packet(m, &later_packet), 0);
    }
}

TEST_F(MuxerExports, EachFormatAnswersItsOwnCodesForRefusedTracksAndPackets) {
    TavrinelMuxer* m = mp4();
    TavrinelMuxer* w = webm();
    const auto id0 = video(0);
    const auto mp3 = audio(5, TAVRINEL_CODEC_MP3);
    const auto vp8 = video(6, TAVRINEL_CODEC_VP8);
    const auto dup = audio(0);
    struct Case {
        const char* name;
        TavrinelMuxer* muxer;
        // The config is passed as const void* so that video and audio records fit one table; the
        // lambdas below capture nothing and therefore convert to this pointer type.
        std::int32_t (*add)(TavrinelMuxer*, const void*);
        const void* config;
        std::int32_t status;
    };
    const auto add_video = [](TavrinelMuxer* x, const void* c) {
        return tavrinel_muxer_add_video_track(x, static_cast<const TavrinelVideoTrackConfig*>(c));
    };
    const auto add_audio = [](TavrinelMuxer* x, const void* c) {
        return tavrinel_muxer_add_audio_track(x, static_cast<const TavrinelAudioTrackConfig*>(c));
    };
    // Row order matters: a duplicate row works only after the row that registers its id. The MP4
    // duplicate is an audio track on the id of a video track, so both kinds share one set of ids.
    const Case cases[] = {
        {"MP4 takes stream id 0", m, add_video, &id0, 0},
        {"MP4 refuses a duplicate stream id", m, add_audio, &dup, 3},
        {"MP4 has no sample entry for MP3", m, add_audio, &mp3, 9},
        {"MP4 has no sample entry for VP8", m, add_video, &vp8, 9},
        {"WebM refuses stream id 0", w, add_video, &id0, 5},
        {"WebM has no CodecID for MP3", w, add_audio, &mp3, 9},
        {"WebM carries VP8", w, add_video, &vp8, 0},
        {"WebM refuses a duplicate TrackNumber", w, add_video, &vp8, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.add(c.muxer, c.config), c.status);
    }
    ASSERT_EQ(tavrinel_muxer_begin(m), 0);
    ASSERT_EQ(tavrinel_muxer_begin(w), 0);
    const Bytes8 payload = {9, 9};
    const auto unregistered = packet(3, 0, true, payload);
    // Stream 3 was added to neither muxer: MP4 reports an invalid sample, WebM an unregistered
    // stream.
    EXPECT_EQ(tavrinel_muxer_push_packet(m, &unregistered), 4);
    EXPECT_EQ(tavrinel_muxer_push_packet(w, &unregistered), 10);
    // WebM blocks reach 32,768 ms before 0, no further.
    const auto before_start = packet(6, std::numeric_limits<std::int64_t>::min() / 2, true, payload);
    EXPECT_EQ(tavrinel_muxer_push_packet(w, &before_start), 5);
    const auto first = packet(6, 0, true, payload);
    // The refused packet did no lasting harm: the same stream still takes a packet at 0.
    EXPECT_EQ(tavrinel_muxer_push_packet(w, &first), 0);
    EXPECT_EQ(tavrinel_muxer_push_packet(m, &first), 4);  // stream 6 was refused on MP4
}

TEST_F(MuxerExports, WebMTracksCarryTheirAudioFormatAndMillisecondTimes) {
    TavrinelMuxer* w = webm();
    auto a = audio(2);
    const Bytes8 head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'};
    a.codec_config = head.data();
    a.codec_config_len = head.size();
    ASSERT_EQ(tavrinel_muxer_add_audio_track(w, &a), 0);
    ASSERT_EQ(tavrinel_muxer_begin(w), 0);
    const Bytes8 header = poll(w);
    // SamplingFrequency 48000.0 and Channels 2, the CodecPrivate as given.
    EXPECT_TRUE(contains(header, {0xB5, 0x88, 0x40, 0xE7, 0x70, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(contains(header, {0x9F, 0x81, 0x02}));
    EXPECT_TRUE(contains(header, {0x63, 0xA2, 0x88, 'O', 'p', 'u', 's', 'H', 'e', 'a', 'd'}));

    // 48,024 samples at 1/48000 is 1000.5 ms: the Cluster opens at 1001.
    const Bytes8 payload = {7};
    const auto p = packet(2, 48024, true, payload);
    ASSERT_EQ(tavrinel_muxer_push_packet(w, &p), 0);
    ASSERT_EQ(tavrinel_muxer_flush(w), 0);
    // 48024 * 1000 / 48000 = 1000.5, rounded up to 1001 = 0x03E9, the Cluster's timestamp. The
    // SimpleBlock has 5 bytes (0x85): track 2 as 0x82, a relative time of 0 in two bytes, the
    // keyframe flag 0x80 and the payload byte 7.
    EXPECT_TRUE(contains(poll(w), {0xE7, 0x82, 0x03, 0xE9, 0xA3, 0x85, 0x82, 0, 0, 0x80, 7}));
}

TEST_F(MuxerExports, PlacementsPointAtThePushedBytes) {
    TavrinelMuxer* m = keep(tavrinel_muxer_create_with_placements());
    const auto v = video(4);
    ASSERT_EQ(tavrinel_muxer_add_video_track(m, &v), 0);
    ASSERT_EQ(tavrinel_muxer_begin(m), 0);
    const std::vector<Bytes8> payloads = {{1, 2, 3, 4}, {5, 6}, {7, 8, 9}};
    Bytes8 file;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const auto p = packet(4, static_cast<std::int64_t>(i) * 40, i == 0, payloads[i]);
        ASSERT_EQ(tavrinel_muxer_push_packet(m, &p), 0);
    }
    ASSERT_EQ(tavrinel_muxer_flush(m), 0);
    // Output is polled just once, so index 0 of `file` is the first byte written and placement
    // offsets can index it directly.
    file = poll(m);
    TavrinelPlacement* placements = nullptr;
    std::size_t count = 0;
    ASSERT_EQ(tavrinel_muxer_poll_placements(m, &placements, &count), 0);
    ASSERT_EQ(count, payloads.size());
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(placements[i].stream_id, 4u);
        EXPECT_EQ(placements[i].dts, static_cast<std::int64_t>(i) * 40);
        ASSERT_EQ(placements[i].size, payloads[i].size());
        // Keeps the comparison below inside the file when an offset is wrong.
        ASSERT_LE(placements[i].offset + placements[i].size, file.size());
        EXPECT_TRUE(std::equal(payloads[i].begin(), payloads[i].end(),
                               file.begin() + static_cast<std::ptrdiff_t>(placements[i].offset)));
    }
    // The array is the caller's and is freed with its own count; this must happen before the next
    // poll overwrites both variables.
    tavrinel_placements_free(placements, count);
    // Each placement is handed out once.
    ASSERT_EQ(tavrinel_muxer_poll_placements(m, &placements, &count), 0);
    EXPECT_EQ(placements, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(MuxerExports, FragmentBatchZeroClosesAFragmentAfterEverySample) {
    TavrinelMuxer* m = keep(tavrinel_muxer_create_with_fragment_batch(0));
    const auto v = video(1);
    ASSERT_EQ(tavrinel_muxer_add_video_track(m, &v), 0);
    ASSERT_EQ(tavrinel_muxer_begin(m), 0);
    const Bytes8 payload = {1, 2};
    for (int i = 0; i < 3; ++i) {
        const auto p = packet(1, i * 40, i == 0, payload);
        ASSERT_EQ(tavrinel_muxer_push_packet(m, &p), 0);
    }
    // Without a flush, every sample already sits in a closed fragment.
    EXPECT_EQ(mp4::find_all(poll(m), "moof").size(), 3u);
}

// Poison belongs to the handle: the WebM muxer, created before the MP4 one fails, still answers 7
// to its own first fault and 8 only afterwards. TearDown then closes both poisoned handles.
TEST_F(MuxerExports, AFaultPoisonsTheMuxerUntilItIsClosed) {
    for (TavrinelMuxer* m : {mp4(), webm()}) {
        const auto v = video(1);
        fault_seam::arm();
        EXPECT_EQ(tavrinel_muxer_add_video_track(m, &v), 7);
        TavrinelPacket hollow = packet(1, 0, true, {});
        hollow.len = 4;
        std::uint8_t* data = nullptr;
        std::size_t len = 0;
        // Any non-null address will do, as it is never read; the poll must replace it with NULL
        // even while refusing.
        TavrinelPlacement* placements = reinterpret_cast<TavrinelPlacement*>(&len);
        EXPECT_EQ(tavrinel_muxer_add_video_track(m, &v), 8);
        EXPECT_EQ(tavrinel_muxer_begin(m), 8);
        // A NULL payload with length 4 would answer 1 on a healthy muxer, so 8 shows that the
        // poison check comes before the packet check.
        EXPECT_EQ(tavrinel_muxer_push_packet(m, &hollow), 8);
        EXPECT_EQ(tavrinel_muxer_poll_bytes(m, &data, &len), 8);
        EXPECT_EQ(tavrinel_muxer_poll_placements(m, &placements, &len), 8);
        EXPECT_EQ(placements, nullptr);
        EXPECT_EQ(tavrinel_muxer_flush(m), 8);
    }
    fault_seam::arm();
    // Creation has no status to return, so a fault shows as a null handle; there is nothing to
    // keep or close.
    EXPECT_EQ(tavrinel_muxer_create(), nullptr);
    fault_seam::arm(fault_seam::Kind::OutOfMemory);
    EXPECT_EQ(tavrinel_muxer_create_for_format(1), nullptr);
}

}  // namespace
}  // namespace tavrinel::ffi

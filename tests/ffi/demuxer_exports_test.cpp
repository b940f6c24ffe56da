// The generic demuxer exports through their C interface: the format chosen at creation, the
// frame's argument checks, the content key, MP4 files handed out exactly as the MP4 reader reads
// them, WebM files from our writer and hand-built ones, the WebM description rules, the refusal
// of a push past what a reader holds, and the poisoned handle (reached through the test-only
// fault seam).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "container/generic/container_demuxer.hpp"
#include "container/isobmff/demuxer_test_support.hpp"
#include "container/isobmff/reader/reader_limits.hpp"
#include "container/webm/webm_demuxer.hpp"
#include "container/webm/webm_muxer.hpp"
#include "ffi/fault_seam.hpp"
#include "support/c_records.hpp"
#include "support/chunked_push.hpp"
#include "support/unreadable_bytes.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
namespace generic = container::generic;
namespace webm = container::webm;
using tavrinel::testing::read_fixture;

constexpr std::uint32_t kMp4 = TAVRINEL_DEMUXER_FORMAT_MP4;
constexpr std::uint32_t kWebM = TAVRINEL_DEMUXER_FORMAT_WEBM;

// The content key of the encrypted fixtures (tests/fixtures/mp4/make_fixtures.sh).
constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
// Has the sixteen bytes the length check asks for, so setting it succeeds. A test then shows that
// a key set afterwards takes its place.
constexpr std::array<std::uint8_t, 16> kWrongKey = {1, 2, 3, 4, 5, 6, 7, 8,
                                                    9, 10, 11, 12, 13, 14, 15, 16};

// A stream description as handed out, its configuration copied before it is freed.
struct Stream {
    // The id the exports hand out, not the position in the list: MP4 files here count from 0, WebM
    // files use the track number.
    std::uint32_t stream_id = 0;
    std::uint32_t codec = 0;
    // The time base as num/den seconds per tick. MP4 tracks here have num 1 and the rate in den;
    // WebM streams have the tick's nanoseconds in num over a den of 1000000000.
    std::uint64_t num = 0;
    std::uint32_t den = 0;
    bool video = false;
    std::uint32_t width = 0, height = 0, sample_rate = 0;
    std::uint16_t channels = 0;
    Bytes8 config;

    // Compares each member, the configuration bytes included, so a field added here takes part in
    // the stream comparisons without further work. The printed form shows just the size of the
    // configuration, so two streams can print alike and still differ.
    friend bool operator==(const Stream&, const Stream&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Stream& s) {
        return out << "{id " << s.stream_id << " codec " << s.codec << " " << s.num << "/" << s.den
                   << (s.video ? " video " : " audio ") << s.width << "x" << s.height << " "
                   << s.sample_rate << " Hz " << s.channels << " ch, " << s.config.size()
                   << " config bytes}";
    }
};

// What one run over an input gave. Packets are kept in the order they were polled, and equality
// covers that order, so a reader that interleaves streams differently for another chunk size fails
// the comparison.
struct Demuxed {
    std::vector<Stream> streams;
    std::vector<MediaPacket> packets;

    friend bool operator==(const Demuxed&, const Demuxed&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Demuxed& d) {
        out << d.streams.size() << " streams, " << d.packets.size() << " packets:";
        for (const MediaPacket& p : d.packets) out << " " << ::testing::PrintToString(p);
        return out;
    }
};

// Polls until the demuxer has nothing ready, checking each packet on the way. It is used after a
// push as well as at the end, so running dry means that more input is needed, not that the stream
// has ended.
std::vector<MediaPacket> drain(TavrinelDemuxer* demuxer) {
    std::vector<MediaPacket> out;
    for (;;) {
        TavrinelPacket p{};
        // Starts at a value that is neither answer. If a poll fails and leaves it alone, the loop
        // ends because 7 is not 1, and the check against 0 then reports it; starting at 1 would
        // loop for ever.
        std::uint8_t has_item = 7;
        EXPECT_EQ(tavrinel_demuxer_poll_packet(demuxer, &p, &has_item), 0);
        if (has_item != 1) {
            EXPECT_EQ(has_item, 0);
            return out;
        }
        // An empty frame is a real packet: it has a null pointer and length zero, and has_item is
        // still 1. The two must agree in both directions.
        EXPECT_EQ(p.data == nullptr, p.len == 0);
        EXPECT_LE(p.keyframe, 1);
        EXPECT_LE(p.discard, 1);
        // The record has to be taken before the packet is freed on the next line, since the free
        // ends the use of the packet's data.
        out.push_back(tavrinel::testing::packet_record(p));
        tavrinel_packet_free(&p);
    }
}

// Asks for the list afresh at each call, because a later push can change a description already
// handed out, as the WebM time base test shows.
std::vector<Stream> streams_of(TavrinelDemuxer* demuxer) {
    std::vector<Stream> out;
    const std::size_t count = tavrinel_demuxer_stream_count(demuxer);
    for (std::size_t i = 0; i < count; ++i) {
        TavrinelStreamInfo info{};
        EXPECT_EQ(tavrinel_demuxer_stream_at(demuxer, i, &info), 0);
        // A missing configuration is a null pointer with length zero. The copy below relies on
        // this pairing: null plus zero is a valid empty range, null plus any other length is not.
        EXPECT_EQ(info.codec_config == nullptr, info.codec_config_len == 0);
        out.push_back({info.stream_id, info.codec, info.timebase.num, info.timebase.den,
                       info.is_video != 0, info.width, info.height, info.sample_rate,
                       info.channels,
                       Bytes8(info.codec_config, info.codec_config + info.codec_config_len)});
        // Comes after the push_back, whose Bytes8 copies the configuration bytes while info still
        // holds them.
        tavrinel_stream_info_free(&info);
    }
    return out;
}

// Pushes the input in chunks of that size, polling after every push.
Demuxed demux(TavrinelDemuxer* demuxer, std::span<const std::uint8_t> input, std::size_t chunk) {
    Demuxed out;
    tavrinel::testing::push_in_chunks(input, chunk, [&](std::span<const std::uint8_t> piece) {
        // Expects status 0 for each piece but goes on after a failure, so a refused piece also
        // shows up later as missing packets.
        EXPECT_EQ(tavrinel_demuxer_push_bytes(demuxer, piece.data(), piece.size()), 0);
        const auto more = drain(demuxer);
        out.packets.insert(out.packets.end(), more.begin(), more.end());
    });
    // Read once, after the last push, so the result holds the final descriptions and not those of
    // some point in the middle of the input.
    out.streams = streams_of(demuxer);
    return out;
}

// A fresh demuxer of the format per chunk size, with `prepare` run on it before the first push;
// the output must not depend on the chunking.
Demuxed demux_any_chunking(std::uint32_t format, std::span<const std::uint8_t> input,
                           const std::function<void(TavrinelDemuxer*)>& prepare = {}) {
    return tavrinel::testing::expect_chunking_invariant([&](std::size_t chunk) {
        TavrinelDemuxer* demuxer = tavrinel_demuxer_create_for_format(format);
        // Uses EXPECT because the lambda returns a value, and GoogleTest's ASSERT macros can be
        // used just in functions that return void.
        EXPECT_NE(demuxer, nullptr);
        // The default argument is an empty std::function, which tests false; calling it would
        // throw std::bad_function_call.
        if (prepare) prepare(demuxer);
        Demuxed out = demux(demuxer, input, chunk);
        tavrinel_demuxer_close(demuxer);
        return out;
    });
}

// Keeps the order of the packets within the stream, so two files that interleave their tracks
// differently can still be compared track by track.
std::vector<MediaPacket> of_stream(const std::vector<MediaPacket>& packets, std::uint32_t stream_id) {
    std::vector<MediaPacket> out;
    for (const MediaPacket& p : packets) {
        if (p.stream_id == stream_id) out.push_back(p);
    }
    return out;
}

// Drops the packet boundaries and leaves the payload bytes back to back, the form in which the
// .cipher fixtures are compared.
Bytes8 joined(const std::vector<MediaPacket>& packets) {
    Bytes8 out;
    for (const MediaPacket& p : packets) out.insert(out.end(), p.payload.span().begin(), p.payload.span().end());
    return out;
}

class DemuxerExports : public ::testing::Test {
protected:
    // The seam's state is not tied to a demuxer, so a fault that was armed but not used up, for
    // example when an ASSERT leaves the test early, would otherwise strike in the next test.
    void TearDown() override { fault_seam::disarm(); }
};

TEST_F(DemuxerExports, FormatFollowsTheLowestBit) {
    struct Case {
        const char* name;
        std::function<TavrinelDemuxer*()> make;
        bool mp4;
    };
    const auto with = [](std::uint32_t format) {
        // Captures the format by value, because the outer lambda's parameter is gone by the time
        // the case calls make.
        return [format] { return tavrinel_demuxer_create_for_format(format); };
    };
    // Odd values read WebM, even ones MP4: 3 ends in a set bit and gives WebM, 0xFFFFFFFE ends in
    // a clear one and gives MP4. No value is refused, however large.
    const Case cases[] = {
        {"create", [] { return tavrinel_demuxer_create(); }, true},
        {"format 0", with(0), true},
        {"format 1", with(1), false},
        {"format 2", with(2), true},
        {"format 3", with(3), false},
        {"format 0xFFFFFFFE", with(0xFFFFFFFEu), true},
        {"format 0xFFFFFFFF", with(0xFFFFFFFFu), false},
    };
    const Bytes8 file = read_fixture("mp4/h264_aac.mp4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavrinelDemuxer* demuxer = c.make();
        ASSERT_NE(demuxer, nullptr);
        // The key calls tell the format before any input is pushed: an MP4 demuxer answers 0, a
        // WebM one 2, for setting and clearing alike.
        EXPECT_EQ(tavrinel_demuxer_set_decryption_key(demuxer, kKey.data(), kKey.size()),
                  c.mp4 ? 0 : 2);
        EXPECT_EQ(tavrinel_demuxer_clear_decryption_key(demuxer), c.mp4 ? 0 : 2);
        // The input is not sniffed: an MP4 file read as WebM yields nothing.
        ASSERT_EQ(tavrinel_demuxer_push_bytes(demuxer, file.data(), file.size()), 0);
        EXPECT_EQ(tavrinel_demuxer_stream_count(demuxer), c.mp4 ? 2u : 0u);
        EXPECT_EQ(drain(demuxer).empty(), !c.mp4);
        tavrinel_demuxer_close(demuxer);
    }
}

TEST_F(DemuxerExports, FrameChecksOnAnEmptyDemuxer) {
    for (const std::uint32_t format : {kMp4, kWebM}) {
        SCOPED_TRACE(format);
        TavrinelDemuxer* demuxer = tavrinel_demuxer_create_for_format(format);
        ASSERT_NE(demuxer, nullptr);
        TavrinelPacket packet{};
        // The values 77, 5 and 99 are markers. A call that hands out nothing must leave the packet
        // and the stream description as they were, so the markers have to survive.
        packet.pts = 77;
        std::uint8_t has_item = 5;
        TavrinelStreamInfo info{};
        info.stream_id = 99;

        EXPECT_EQ(tavrinel_demuxer_stream_count(demuxer), 0u);
        EXPECT_EQ(tavrinel_demuxer_poll_packet(demuxer, &packet, &has_item), 0);
        EXPECT_EQ(has_item, 0);
        EXPECT_EQ(packet.pts, 77);
        // With no streams, index 0 is already past the end and is answered with 1.
        EXPECT_EQ(tavrinel_demuxer_stream_at(demuxer, 0, &info), 1);
        EXPECT_EQ(info.stream_id, 99u);

        // The handle is checked even when there is nothing to push. With a valid handle, null
        // bytes of length 0 are an empty push and succeed, while null with length 5 is refused.
        EXPECT_EQ(tavrinel_demuxer_push_bytes(nullptr, nullptr, 0), 1);
        EXPECT_EQ(tavrinel_demuxer_push_bytes(demuxer, nullptr, 0), 0);
        EXPECT_EQ(tavrinel_demuxer_push_bytes(demuxer, nullptr, 5), 1);
        // The successful poll above wrote 0, so the marker is set again before the refused calls
        // that must not touch it.
        has_item = 5;
        EXPECT_EQ(tavrinel_demuxer_poll_packet(nullptr, &packet, &has_item), 1);
        EXPECT_EQ(tavrinel_demuxer_poll_packet(demuxer, nullptr, &has_item), 1);
        EXPECT_EQ(tavrinel_demuxer_poll_packet(demuxer, &packet, nullptr), 1);
        EXPECT_EQ(has_item, 5);
        // The count has no status to return, so a null handle looks the same as a demuxer without
        // streams.
        EXPECT_EQ(tavrinel_demuxer_stream_count(nullptr), 0u);
        EXPECT_EQ(tavrinel_demuxer_stream_at(nullptr, 0, &info), 1);
        EXPECT_EQ(tavrinel_demuxer_stream_at(demuxer, 0, nullptr), 1);
        EXPECT_EQ(tavrinel_demuxer_set_decryption_key(nullptr, kKey.data(), kKey.size()), 1);
        EXPECT_EQ(tavrinel_demuxer_clear_decryption_key(nullptr), 1);
        tavrinel_demuxer_close(demuxer);
    }
    // Closing a null handle has to do nothing; the test passes by returning from the call.
    tavrinel_demuxer_close(nullptr);
}

// The key's length is a data check, made before the format's: 1 even on a WebM demuxer.
TEST_F(DemuxerExports, KeyStatusesOnEachFormat) {
    struct Case {
        const char* name;
        const std::uint8_t* key;
        std::size_t len;
        // The status expected from each format. They differ in one row, the valid key: MP4 takes
        // it with 0, WebM refuses it with 2.
        std::int32_t mp4, webm;
    };
    // A null key of length 0 is an error as well, not a way to remove the key; removal has its own
    // call.
    const Case cases[] = {
        {"16 bytes", kKey.data(), 16, 0, 2},    {"15 bytes", kKey.data(), 15, 1, 1},
        {"17 bytes", kKey.data(), 17, 1, 1},    {"NULL key of 16", nullptr, 16, 1, 1},
        {"NULL key of 0", nullptr, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint32_t format : {kMp4, kWebM}) {
            TavrinelDemuxer* demuxer = tavrinel_demuxer_create_for_format(format);
            EXPECT_EQ(tavrinel_demuxer_set_decryption_key(demuxer, c.key, c.len),
                      format == kMp4 ? c.mp4 : c.webm);
            tavrinel_demuxer_close(demuxer);
        }
    }
    // Clearing a key that was never set.
    TavrinelDemuxer* mp4 = tavrinel_demuxer_create();
    TavrinelDemuxer* webm = tavrinel_demuxer_create_for_format(kWebM);
    // Clearing is not an error when no key is set, so a caller need not keep track of whether it
    // set one. On WebM the answer is 2 either way.
    EXPECT_EQ(tavrinel_demuxer_clear_decryption_key(mp4), 0);
    EXPECT_EQ(tavrinel_demuxer_clear_decryption_key(webm), 2);
    tavrinel_demuxer_close(mp4);
    tavrinel_demuxer_close(webm);
}

TEST_F(DemuxerExports, Mp4AacTrackIsDescribedByItsConfiguration) {
    const Demuxed read = demux_any_chunking(kMp4, read_fixture("mp4/h264_aac.mp4"));
    ASSERT_EQ(read.streams.size(), 2u);
    const Stream& video = read.streams[0];
    EXPECT_EQ(video.stream_id, 0u);
    EXPECT_EQ(video.codec, static_cast<std::uint32_t>(TAVRINEL_CODEC_H264));
    EXPECT_TRUE(video.video);
    EXPECT_EQ(video.width, 64u);
    EXPECT_EQ(video.height, 48u);
    // The audio fields of a video stream are zero, not left unset.
    EXPECT_EQ(video.sample_rate, 0u);
    EXPECT_EQ(video.channels, 0);
    EXPECT_EQ(video.num, 1u);
    EXPECT_EQ(video.den, 1200000u);
    ASSERT_FALSE(video.config.empty());
    EXPECT_EQ(video.config[0], 1);  // avcC configurationVersion
    // The AudioSpecificConfig ffprobe reports as the track's extradata (h264_aac.mp4.probe).
    const Stream expected_audio{1,     TAVRINEL_CODEC_AAC, 1, 48000, false, 0, 0, 0, 0,
                                Bytes8{0x11, 0x88, 0x56, 0xe5, 0x00}};
    // The rate and channel count are expected to be zero, since an MP4 audio track leaves them to
    // its configuration bytes. WebM streams have both fields filled in, so a caller cannot rely on
    // them for each format.
    EXPECT_EQ(read.streams[1], expected_audio);
}

// Every packet through the exports equals the MP4 reader's own, all fields and bytes; the
// reader itself is compared with ffprobe elsewhere.
TEST_F(DemuxerExports, Mp4PacketsAreTheReadersPackets) {
    // The loop variable is a std::string so that the file name can be joined to the directory
    // below; two string literals held as pointers could not be added.
    for (const std::string file : {"h264_aac.mp4", "hevc_opus_faststart.mp4", "vp9_aac_frag.mp4",
                                   "av1_opus_frag.mp4", "h264_bframes_aac.mp4"}) {
        SCOPED_TRACE(file);
        const Bytes8 input = read_fixture("mp4/" + file);
        const Demuxed read = demux_any_chunking(kMp4, input);
        const auto expected =
            container::isobmff::testing::read_packets(input, tavrinel::testing::kWhole);
        // Without this, two empty lists would compare equal and a file that gave nothing would
        // pass.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(read.packets, expected);
    }
}

TEST_F(DemuxerExports, KeyIsUsedReplacedAndCleared) {
    const Bytes8 file = read_fixture("mp4/h264_aac_cenc.mp4");
    // Indexed by stream id below: stream 0 is compared with the track1 file and stream 1 with the
    // track2 file.
    const Bytes8 stored[] = {read_fixture("mp4/h264_aac_cenc.track1.cipher"),
                             read_fixture("mp4/h264_aac_cenc.track2.cipher")};
    const auto set = [](const std::array<std::uint8_t, 16>& key) {
        // The key is held by reference, which works because both keys passed here are constants at
        // namespace scope and outlive the stored steps.
        return [&key](TavrinelDemuxer* d) {
            EXPECT_EQ(tavrinel_demuxer_set_decryption_key(d, key.data(), key.size()), 0);
        };
    };
    const auto clear_key = [](TavrinelDemuxer* d) {
        EXPECT_EQ(tavrinel_demuxer_clear_decryption_key(d), 0);
    };
    struct Case {
        const char* name;
        std::vector<std::function<void(TavrinelDemuxer*)>> steps;
        bool decrypted;
    };
    // The steps run in order on a fresh demuxer before its first push, so the state after the last
    // step decides. Set, cleared and set again must therefore decrypt just like a key set once.
    const Case cases[] = {
        {"the key", {set(kKey)}, true},
        {"a wrong key replaced by the key", {set(kWrongKey), set(kKey)}, true},
        {"the key cleared", {set(kKey), clear_key}, false},
        {"the key cleared and set again", {set(kKey), clear_key, set(kKey)}, true},
        {"no key", {}, false},
    };
    // The same streams muxed without encryption: decrypted, every packet equals that file's.
    const Demuxed plain = demux_any_chunking(kMp4, read_fixture("mp4/h264_aac.mp4"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Demuxed read = demux_any_chunking(kMp4, file, [&](TavrinelDemuxer* d) {
            for (const auto& step : c.steps) step(d);
        });
        ASSERT_EQ(read.streams.size(), 2u);
        for (std::uint32_t track = 0; track < 2; ++track) {
            SCOPED_TRACE(track);
            const auto packets = of_stream(read.packets, track);
            if (c.decrypted) {
                // Compares whole packets, not just payloads, so times, key flags and the discard
                // flag must also be those of the unencrypted file.
                EXPECT_EQ(packets, of_stream(plain.packets, track));
                continue;
            }
            ASSERT_FALSE(packets.empty());
            // Joins the payloads because the fixture holds a track's stored bytes in one run.
            // Equality shows that nothing was altered or lost when no key is in force.
            EXPECT_EQ(joined(packets), stored[track]);
            // A sample that stays encrypted is handed out as stored, never to be played.
            for (const MediaPacket& p : packets) EXPECT_TRUE(p.discard);
        }
    }
}

TEST_F(DemuxerExports, KeySetLaterLeavesReadyPacketsAsStored) {
    const Bytes8 file = read_fixture("mp4/h264_aac_cenc.mp4");
    TavrinelDemuxer* demuxer = tavrinel_demuxer_create();
    ASSERT_EQ(tavrinel_demuxer_push_bytes(demuxer, file.data(), file.size()), 0);
    // The order of the calls is the point here: the samples became ready during the push, before
    // the key was known, and setting it does not go back to decrypt them. A key has to be set
    // before the input it is meant for.
    ASSERT_EQ(tavrinel_demuxer_set_decryption_key(demuxer, kKey.data(), kKey.size()), 0);
    const auto packets = drain(demuxer);
    tavrinel_demuxer_close(demuxer);
    EXPECT_EQ(joined(of_stream(packets, 0)), read_fixture("mp4/h264_aac_cenc.track1.cipher"));
}

// --- WebM ---------------------------------------------------------------------------------

// A hand-built EBML element: the ID's bytes, an 8-byte size, the body.
Bytes8 element(std::uint32_t id, const Bytes8& body) {
    Bytes8 out;
    // Writes the ID from its highest byte that is not zero: 0xE7 gives one byte, 0x4282 gives 42
    // 82. A zero byte inside an ID is kept, since the shifted value still holds the bytes above
    // it.
    for (int shift = 24; shift >= 0; shift -= 8) {
        if ((id >> shift) != 0) out.push_back(static_cast<std::uint8_t>(id >> shift));
    }
    // As the first byte of an EBML size, 0x01 says that seven more bytes follow with the value,
    // highest first. A body of 19 bytes gives 01 00 00 00 00 00 00 13.
    out.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(body.size() >> shift));
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes8 uint_element(std::uint32_t id, std::uint64_t value) {
    Bytes8 body;
    // Uses all eight bytes whatever the value, which EBML allows for integers: 10 becomes seven
    // zero bytes and 0A.
    for (int shift = 56; shift >= 0; shift -= 8) {
        body.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return element(id, body);
}

Bytes8 float_element(std::uint32_t id, double value) {
    std::uint64_t bits = 0;
    // Copies the bit pattern, where a cast would convert the number. As eight big-endian bytes it
    // is an EBML float: 48000.0 becomes 40 E7 70 and five zero bytes.
    std::memcpy(&bits, &value, sizeof bits);
    return uint_element(id, bits);
}

Bytes8 cat(std::initializer_list<Bytes8> parts) {
    Bytes8 out;
    for (const Bytes8& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes8 text(const std::string& chars) { return Bytes8(chars.begin(), chars.end()); }

// A block body for track 1..126: track number, relative timecode, flags, the frame.
Bytes8 block(std::uint8_t track, std::int16_t relative, std::uint8_t flags, const Bytes8& frame) {
    // The set top bit marks a track number of one byte. The time is made unsigned before the
    // shift, so negative values keep their two's complement bytes: block(1, 5, 0, {7, 7}) gives 81
    // 00 05 00 07 07.
    return cat({Bytes8{static_cast<std::uint8_t>(0x80 | track),
                       static_cast<std::uint8_t>(static_cast<std::uint16_t>(relative) >> 8),
                       static_cast<std::uint8_t>(relative), flags},
                frame});
}

// Serves as the CodecPrivate of the Opus tracks below and is expected back byte for byte as their
// configuration.
const Bytes8 kOpusHead = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 1,
                          0x80, 0xBB, 0, 0, 0, 0, 0};

// Builds the description expected from a WebM stream. The arguments a and b are width and height
// for video, rate and channels for audio; the other pair stays zero.
Stream described(std::uint32_t id, std::uint32_t codec, std::uint64_t num, bool video,
                 std::uint32_t a, std::uint32_t b, Bytes8 config) {
    Stream s;
    s.stream_id = id;
    s.codec = codec;
    s.num = num;
    // With a den of one thousand million, num is the TimecodeScale itself, the nanoseconds in a
    // tick: 500000 means half a millisecond.
    s.den = 1'000'000'000;
    s.video = video;
    if (video) {
        s.width = a;
        s.height = b;
    } else {
        s.sample_rate = a;
        s.channels = static_cast<std::uint16_t>(b);
    }
    s.config = std::move(config);
    return s;
}

// Our writer's file at a TimecodeScale of 500000: a video track without CodecPrivate, audio
// tracks whose CodecPrivate is their configuration, a rate truncated and channels held at 65535,
// a track number past 32 bits, and a CodecID that names no codec (its frames never come out).
TEST_F(DemuxerExports, WebMFromOurWriter) {
    // This is 4294967301. Cut to 32 bits it would be 5, which could be taken for another track;
    // the demuxer hands it out as 0xFFFFFFFF instead.
    constexpr std::uint64_t kBigTrack = (std::uint64_t{1} << 32) + 5;
    webm::WebMMuxer writer(500'000, 4);
    const auto track = [](std::uint64_t number, std::uint8_t type, std::string codec_id,
                          std::optional<Bytes> codec_private) {
        webm::WebMTrack t;
        t.track_number = number;
        t.track_type = type;
        t.codec_id = std::move(codec_id);
        t.codec_private = std::move(codec_private);
        return t;
    };
    webm::WebMTrack vp9 = track(1, webm::kTrackTypeVideo, "V_VP9", std::nullopt);
    vp9.pixel_width = 320;
    vp9.pixel_height = 240;
    webm::WebMTrack opus = track(2, webm::kTrackTypeAudio, "A_OPUS", Bytes::copy_of(kOpusHead));
    opus.sampling_frequency = 48000.0;
    opus.channels = 2;
    webm::WebMTrack unknown = track(3, webm::kTrackTypeVideo, "V_MPEG4/ISO/AVC", std::nullopt);
    webm::WebMTrack vorbis =
        track(4, webm::kTrackTypeAudio, "A_VORBIS", Bytes::copy_of(Bytes8{2, 30, 40}));
    vorbis.sampling_frequency = 44100.9;
    // More than the 16-bit channel field can hold, so it comes back as 65535. A plain conversion
    // would have given 4464.
    vorbis.channels = 70000;
    webm::WebMTrack aac = track(kBigTrack, webm::kTrackTypeAudio, "A_AAC/MPEG4/LC", Bytes());
    // The channel count is not set here, and the stream is expected to read back with one channel.
    aac.sampling_frequency = 22050.0;
    for (auto& t : {vp9, opus, unknown, vorbis, aac}) ASSERT_TRUE(writer.add_track(t).ok());
    writer.begin();

    // Filled in push order next to each frame written, so the comparison at the end also checks
    // how the tracks are interleaved.
    std::vector<MediaPacket> expected;
    for (std::int64_t i = 0; i < 10; ++i) {
        // Frame i has 5 + i bytes of value i, so a swapped, shortened or repeated frame is
        // noticed.
        const Bytes8 frame(static_cast<std::size_t>(5 + i), static_cast<std::uint8_t>(i));
        // True for frames 0, 3, 6 and 9, so the video track has both kinds and the flag cannot
        // pass by being constant.
        const bool key = i % 3 == 0;
        ASSERT_TRUE(writer.push_frame(1, 40 * i, key, frame).ok());
        expected.push_back(tavrinel::testing::media_packet(1, 40 * i, 40 * i, 0, key, frame));
        ASSERT_TRUE(writer.push_frame(3, 40 * i, true, frame).ok());  // never handed out
        ASSERT_TRUE(writer.push_frame(2, 40 * i + 10, true, frame).ok());
        expected.push_back(tavrinel::testing::media_packet(2, 40 * i + 10, 40 * i + 10, 0, true, frame));
        if (i % 4 == 0) {
            ASSERT_TRUE(writer.push_frame(4, 40 * i + 20, false, frame).ok());
            expected.push_back(tavrinel::testing::media_packet(4, 40 * i + 20, 40 * i + 20, 0, false, frame));
            // An empty frame must come out as a packet with no payload rather than be skipped.
            ASSERT_TRUE(writer.push_frame(kBigTrack, 40 * i + 30, true, {}).ok());
            expected.push_back(tavrinel::testing::media_packet(0xFFFFFFFFu, 40 * i + 30, 40 * i + 30, 0, true, Bytes8{}));
        }
    }
    // The cluster still being filled has to be closed before the bytes are polled, so that the
    // last frames are in the file.
    writer.flush_cluster();
    Bytes8 file;
    writer.poll_bytes(file);

    const Demuxed read = demux_any_chunking(kWebM, file);
    const std::vector<Stream> streams = {
        described(1, TAVRINEL_CODEC_VP9, 500'000, true, 320, 240, {}),
        described(2, TAVRINEL_CODEC_OPUS, 500'000, false, 48000, 2, kOpusHead),
        described(4, TAVRINEL_CODEC_VORBIS, 500'000, false, 44100, 65535, {2, 30, 40}),
        described(0xFFFFFFFFu, TAVRINEL_CODEC_AAC, 500'000, false, 22050, 1, {}),
    };
    EXPECT_EQ(read.streams, streams);
    EXPECT_EQ(read.packets, expected);
}

// Tracks ahead of the Info: the time base follows the TimecodeScale as it becomes known (the
// list is rebuilt after every push). A BlockGroup gives its BlockDuration; frames of a track the
// file never declared are dropped.
TEST_F(DemuxerExports, WebMTimeBaseAndBlockDurations) {
    // The smallest header used here: the EBML element with just a DocType of webm.
    const Bytes8 header = element(0x1A45DFA3, element(0x4282, text("webm")));
    const Bytes8 segment_head = {0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF};  // unknown size
    const Bytes8 audio = element(0xE1, cat({float_element(0xB5, 48000.0), uint_element(0x9F, 2)}));
    // One track entry: number 1, type 2 for audio, the CodecID, the CodecPrivate and the audio
    // settings.
    const Bytes8 tracks = element(
        0x1654AE6B, element(0xAE, cat({uint_element(0xD7, 1), uint_element(0x83, 2),
                                       element(0x86, text("A_OPUS")),
                                       element(0x63A2, kOpusHead), audio})));
    const Bytes8 info = element(0x1549A966, uint_element(0x2AD7B1, 500'000));
    // Block times are relative to the cluster's 10. The first block sits in a BlockGroup, the one
    // place here that can give a duration; the other two are SimpleBlocks, whose flag 0x80 marks a
    // keyframe.
    const Bytes8 cluster = element(
        0x1F43B675,
        cat({uint_element(0xE7, 10),
             element(0xA0, cat({element(0xA1, block(1, 5, 0x00, {7, 7})), uint_element(0x9B, 20)})),
             element(0xA3, block(9, 6, 0x80, {9})),  // track 9 is not declared
             element(0xA3, block(1, 7, 0x80, {8, 8, 8}))}));

    TavrinelDemuxer* demuxer = tavrinel_demuxer_create_for_format(kWebM);
    const Bytes8 first = cat({header, segment_head, tracks});
    ASSERT_EQ(tavrinel_demuxer_push_bytes(demuxer, first.data(), first.size()), 0);
    // The segment has no Info yet, so the tick is the Matroska default of 1000000 nanoseconds. A
    // caller that reads the list this early must read it again later.
    const std::vector<Stream> before = {
        described(1, TAVRINEL_CODEC_OPUS, 1'000'000, false, 48000, 2, kOpusHead)};
    EXPECT_EQ(streams_of(demuxer), before);
    ASSERT_EQ(tavrinel_demuxer_push_bytes(demuxer, info.data(), info.size()), 0);
    const std::vector<Stream> after = {
        described(1, TAVRINEL_CODEC_OPUS, 500'000, false, 48000, 2, kOpusHead)};
    EXPECT_EQ(streams_of(demuxer), after);
    tavrinel_demuxer_close(demuxer);

    const Demuxed read = demux_any_chunking(kWebM, cat({first, info, cluster}));
    EXPECT_EQ(read.streams, after);
    ASSERT_EQ(read.packets.size(), 2u);
    const MediaPacket& grouped = read.packets[0];
    EXPECT_EQ(grouped.stream_id, 1u);
    // The cluster's 10 plus the block's 5. The value stays in ticks and is not converted; the time
    // base of the stream gives it its length.
    EXPECT_EQ(grouped.pts, 15);
    EXPECT_EQ(grouped.dts, 15);
    EXPECT_EQ(grouped.duration, 20);
    EXPECT_EQ(grouped.payload, Bytes::copy_of(Bytes8{7, 7}));
    EXPECT_EQ(read.packets[1], tavrinel::testing::media_packet(1, 17, 17, 0, true, Bytes8{8, 8, 8}));
}

// A push that would take a reader past the input it may hold is refused whole (5) while packets
// wait to be polled, and the reader goes on as if the push had never been made.
TEST_F(DemuxerExports, APushPastTheHeldInputLimitIsRefusedWithNothingAppended) {
    struct Case {
        const char* name;
        std::uint32_t format;
        const char* fixture;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {"MP4", kMp4, "mp4/h264_aac.mp4", container::isobmff::kMaxHeldInput},
        {"WebM", kWebM, "webm/vp9_opus.webm", webm::WebMDemuxer::kMaxHeldInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes8 file = read_fixture(c.fixture);
        TavrinelDemuxer* alone = tavrinel_demuxer_create_for_format(c.format);
        // The reference run: the same file in one push with nothing refused in between.
        const Demuxed expected = demux(alone, file, file.size());
        tavrinel_demuxer_close(alone);
        ASSERT_FALSE(expected.packets.empty());

        // One byte more than the limit, so the push is too large by itself, whatever the demuxer
        // already holds.
        const tavrinel::testing::UnreadableBytes past(static_cast<std::size_t>(c.limit) + 1);
        ASSERT_TRUE(past.ok());
        TavrinelDemuxer* demuxer = tavrinel_demuxer_create_for_format(c.format);
        ASSERT_EQ(tavrinel_demuxer_push_bytes(demuxer, file.data(), file.size()), 0);
        // Nothing has been polled yet, so the packets of the first push are still waiting. They
        // and the stream list must come out below just as in the reference run.
        EXPECT_EQ(tavrinel_demuxer_push_bytes(demuxer, past.span().data(), past.span().size()), 5);
        Demuxed read;
        read.packets = drain(demuxer);
        read.streams = streams_of(demuxer);
        EXPECT_EQ(read, expected);
        tavrinel_demuxer_close(demuxer);
    }
}

TEST_F(DemuxerExports, PoisonedDemuxerAnswers8) {
    const Bytes8 file = read_fixture("mp4/h264_aac.mp4");
    TavrinelDemuxer* demuxer = tavrinel_demuxer_create();
    ASSERT_EQ(tavrinel_demuxer_push_bytes(demuxer, file.data(), file.size()), 0);

    // A fault while counting answers 0 and does not poison.
    fault_seam::arm();
    EXPECT_EQ(tavrinel_demuxer_stream_count(demuxer), 0u);
    // The second count is right again, which shows both that an armed fault strikes once and that
    // the handle still works.
    EXPECT_EQ(tavrinel_demuxer_stream_count(demuxer), 2u);

    TavrinelPacket packet{};
    std::uint8_t has_item = 5;
    TavrinelStreamInfo info{};
    fault_seam::arm();
    // The call the fault strikes answers 7; the calls after it answer 8, with no fault armed any
    // more, because the handle remembers the failure.
    EXPECT_EQ(tavrinel_demuxer_poll_packet(demuxer, &packet, &has_item), 7);
    EXPECT_EQ(has_item, 5);
    EXPECT_EQ(tavrinel_demuxer_poll_packet(demuxer, &packet, &has_item), 8);
    EXPECT_EQ(has_item, 5);
    EXPECT_EQ(packet.data, nullptr);
    // On a working demuxer these arguments would give 1. Here 8 comes back, so the poisoned state
    // is checked before the input pointer.
    EXPECT_EQ(tavrinel_demuxer_push_bytes(demuxer, nullptr, 1), 8);
    EXPECT_EQ(tavrinel_demuxer_stream_count(demuxer), 0u);
    EXPECT_EQ(tavrinel_demuxer_stream_at(demuxer, 0, &info), 8);
    // A length of 3 would give 1 on a working handle, so this too shows the poisoned state being
    // looked at before the data.
    EXPECT_EQ(tavrinel_demuxer_set_decryption_key(demuxer, kKey.data(), 3), 8);
    EXPECT_EQ(tavrinel_demuxer_clear_decryption_key(demuxer), 8);
    // The frame's NULL checks still come first.
    EXPECT_EQ(tavrinel_demuxer_stream_at(demuxer, 0, nullptr), 1);
    // A poisoned handle still has to be closed by its owner.
    tavrinel_demuxer_close(demuxer);

    // With no handle to carry a status, a failed creation is reported as null. The fault is armed
    // again for the second function because the first call uses it up.
    fault_seam::arm(fault_seam::Kind::OutOfMemory);
    EXPECT_EQ(tavrinel_demuxer_create(), nullptr);
    fault_seam::arm(fault_seam::Kind::OutOfMemory);
    EXPECT_EQ(tavrinel_demuxer_create_for_format(kWebM), nullptr);
}

}  // namespace
}  // namespace tavrinel::ffi

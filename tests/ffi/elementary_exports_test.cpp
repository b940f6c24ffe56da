// The FLV, ADTS, MP3, Ogg and WAV exports through their C interface: the readers hand out what
// their objects read, in every chunking; the writers' refusals, status codes and byte outputs;
// round trips from each writer to its reader; the WAV parse records; and the poisoned handles
// (reached through the test-only fault seam).

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "container/adts/adts_demuxer.hpp"
#include "container/flv/flv_demuxer.hpp"
#include "container/mpeg_audio/mp3_demuxer.hpp"
#include "container/mpeg_audio/mp3_frame_header.hpp"
#include "container/ogg/ogg_demuxer.hpp"
#include "ffi/fault_seam.hpp"
#include "support/elementary_exports_support.hpp"
#include "support/framing_test_support.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {
namespace {

using namespace tavrinel::testing;
using Bytes8 = std::vector<std::uint8_t>;

// The object behind the exports, read directly.
template <class Reader>
ReaderOutput read_directly(std::span<const std::uint8_t> input) {
    // One push of the whole input, then packets, then streams, gives the baseline that
    // read_through's output is compared with. The streams come last so that whatever is learned
    // while polling is included.
    Reader reader;
    // The status is dropped because only the output counts: a read that fails here shows as
    // packets or streams that differ from those of the exports.
    static_cast<void>(reader.push_bytes(input));
    ReaderOutput out;
    out.packets = poll_all(reader);
    out.streams = reader.streams();
    return out;
}

// Reads a fixture through a reader's exports in every chunking, expects what the object behind
// them reads, and returns it.
template <class Reader, class H>
ReaderOutput expect_read_as_directly(const ReaderApi<H>& api, const char* fixture) {
    const Bytes8 bytes = read_fixture(fixture);
    // The comparison covers packets and streams together, so a packet that changes at some chunk
    // boundary and a stream description that differs both fail here.
    const ReaderOutput ours = read_through(api, bytes);
    EXPECT_EQ(ours, read_directly<Reader>(bytes));
    return ours;
}

TEST(ElementaryReaders, HandOutWhatTheirObjectsReadInEveryChunking) {
    for (const char* name : {"flv/h264_aac.flv", "flv/h264_mp3.flv"}) {
        SCOPED_TRACE(name);
        const ReaderOutput ours = expect_read_as_directly<container::flv::FlvDemuxer>(kFlv, name);
        // An assertion that stops the test, because the next line indexes the vector. The loop
        // over the MP3 files gets by with EXPECT_EQ since it indexes nothing.
        ASSERT_EQ(ours.streams.size(), 2u);
        EXPECT_FALSE(ours.streams[0].codec_config.empty());
    }
    {
        const ReaderOutput ours = expect_read_as_directly<container::adts::AdtsDemuxer>(
            kAdts, "adts/aac_lc_48000_stereo.adts");
        ASSERT_EQ(ours.streams.size(), 1u);
        EXPECT_EQ(ours.streams[0].sample_rate, 48000u);
    }
    for (const char* name : {"mp3/mpeg1_mono_44100_id3.mp3", "mp3/mpeg25_mono_8000.mp3"}) {
        SCOPED_TRACE(name);
        const ReaderOutput ours =
            expect_read_as_directly<container::mpeg_audio::Mp3Demuxer>(kMp3, name);
        EXPECT_EQ(ours.streams.size(), 1u);
    }
    for (const char* name : {"ogg/opus_48k_stereo.opus", "ogg/vorbis_44100_stereo.ogg"}) {
        SCOPED_TRACE(name);
        const ReaderOutput ours =
            expect_read_as_directly<container::ogg::OggDemuxer>(kOgg, name);
        ASSERT_EQ(ours.streams.size(), 1u);
        EXPECT_FALSE(ours.streams[0].codec_config.empty());
    }
}

// Runs check(api, input) for every reader, with an input it reads.
template <class Check>
void for_each_reader(Check&& check) {
    // The handle type differs from one table of exports to the next, so the readers cannot sit in
    // one array. A generic lambda is instantiated for each instead.
    const auto run = [&](const auto& api, const char* fixture) {
        SCOPED_TRACE(fixture);
        // The fixture is a temporary that lives until check returns, so a check may view it as a
        // span but must not keep that span.
        check(api, read_fixture(fixture));
    };
    run(kFlv, "flv/h264_aac.flv");
    run(kAdts, "adts/aac_lc_48000_stereo.adts");
    run(kMp3, "mp3/mpeg2_mono_22050.mp3");
    run(kOgg, "ogg/opus_48k_stereo.opus");
}

// Argument checks shared by every reader: NULL handle or out pointer 1, NULL data 1 only with a
// length, an index at the count 1, and a NULL handle counts no streams.
template <class H>
void expect_reader_argument_checks(const ReaderApi<H>& api, std::span<const std::uint8_t> input) {
    H* reader = api.create();
    ASSERT_NE(reader, nullptr);
    TavrinelPacket packet{};
    TavrinelStreamInfo info{};
    // 5 is neither of the answers a poll gives (0 or 1), so finding it unchanged further down
    // shows that the refused polls did not write to it.
    std::uint8_t has_item = 5;
    EXPECT_EQ(api.push(nullptr, input.data(), input.size()), 1);
    EXPECT_EQ(api.push(reader, nullptr, 1), 1);
    // An empty push is legal even with NULL data; only NULL with a length is refused. It adds no
    // input, so the reader still has no stream when index 0 is tried below.
    EXPECT_EQ(api.push(reader, nullptr, 0), 0);
    EXPECT_EQ(api.poll(nullptr, &packet, &has_item), 1);
    EXPECT_EQ(api.poll(reader, nullptr, &has_item), 1);
    EXPECT_EQ(api.poll(reader, &packet, nullptr), 1);
    EXPECT_EQ(has_item, 5);
    EXPECT_EQ(api.stream_count(nullptr), 0u);
    EXPECT_EQ(api.stream_at(nullptr, 0, &info), 1);
    EXPECT_EQ(api.stream_at(reader, 0, nullptr), 1);
    EXPECT_EQ(api.stream_at(reader, 0, &info), 1);  // no stream yet

    ASSERT_EQ(api.push(reader, input.data(), input.size()), 0);
    ReaderOutput out;
    drain(api, reader, out);
    const std::size_t n = api.stream_count(reader);
    EXPECT_GE(n, 1u);
    // The count itself is the first index out of range: with one stream, 0 is valid and 1 is
    // refused.
    EXPECT_EQ(api.stream_at(reader, n, &info), 1);
    api.close(reader);
    // Closing NULL has to be harmless, as other tests here close the result of a creation that was
    // refused.
    api.close(nullptr);
}

TEST(ElementaryReaders, CheckTheirArguments) {
    for_each_reader([](const auto& api, const Bytes8& input) {
        expect_reader_argument_checks(api, input);
    });
}

TEST(ElementaryReaders, MalformedInputStopsThePacketFlowWithoutAStatus) {
    // A run of 0x5A holds no FLV signature, no Ogg capture pattern and no 0xFF byte, with which an
    // ADTS or MPEG audio sync word begins, so no reader finds a place to start.
    const Bytes8 junk(4096, 0x5A);
    // The four handle types all yield a plain ReaderOutput, which is what lets one loop go over
    // them.
    for (const auto& out : {read_through(kFlv, junk), read_through(kAdts, junk),
                            read_through(kMp3, junk), read_through(kOgg, junk)}) {
        EXPECT_TRUE(out.packets.empty());
        EXPECT_TRUE(out.streams.empty());
    }
}

TEST(ElementaryReaders, APushPastTheInputLimitIsRefusedWithNothingAppended) {
    // 64 MiB, or 67,108,864 bytes. Zeros start no frame or tag in the three formats that share
    // this buffer, so the readers get nothing to hand out from it.
    const Bytes8 big(std::size_t{64} << 20, 0);
    const std::uint8_t one = 0;
    const auto expect_refusal = [&](const auto& api) {
        auto* reader = api.create();
        // A push of exactly the limit is still accepted. The single byte that follows takes the
        // total to 67,108,865 and is refused with 5.
        EXPECT_EQ(api.push(reader, big.data(), big.size()), 0);
        EXPECT_EQ(api.push(reader, &one, 1), 5);
        api.close(reader);
    };
    expect_refusal(kFlv);
    expect_refusal(kAdts);
    expect_refusal(kMp3);
    // The Ogg reader reads pages as packets are polled once its stream is identified: its first
    // page is read at the push, the rest is held unread.
    const Bytes8 fixture = read_fixture("ogg/opus_48k_stereo.opus");
    // Real pages come first so that the stream can be identified, then zeros fill the input up to
    // exactly 64 MiB.
    Bytes8 ogg = fixture;
    ogg.resize(big.size(), 0);
    TavrinelOggDemuxer* reader = tavrinel_ogg_demuxer_create();
    EXPECT_EQ(tavrinel_ogg_demuxer_push_bytes(reader, ogg.data(), ogg.size()), 0);
    // One stream is counted before any poll, which shows that the push alone was enough to
    // identify it.
    EXPECT_EQ(tavrinel_ogg_demuxer_stream_count(reader), 1u);
    // One extra byte might still fit here, because the first page has already been read. The whole
    // fixture is longer than its own first page, so pushing it again goes past the limit.
    EXPECT_EQ(tavrinel_ogg_demuxer_push_bytes(reader, fixture.data(), fixture.size()), 5);
    tavrinel_ogg_demuxer_close(reader);
}

// A fault poisons a reader: 7 once, then 8 for every operation and no streams counted.
template <class H>
void expect_poisoned_reader(const ReaderApi<H>& api, std::span<const std::uint8_t> input) {
    H* reader = api.create();
    // The reader is fed and drained while healthy so that it has a stream to count. Without that,
    // the count of 0 after the fault would prove nothing.
    ASSERT_EQ(api.push(reader, input.data(), input.size()), 0);
    ReaderOutput out;
    drain(api, reader, out);
    ASSERT_GE(api.stream_count(reader), 1u);
    TavrinelPacket packet{};
    std::uint8_t has_item = 5;
    fault_seam::arm();
    // The fault strikes inside this poll, which reports it as 7. The same call repeated gives 8,
    // because the handle now remembers that it is unusable.
    EXPECT_EQ(api.poll(reader, &packet, &has_item), 7);
    EXPECT_EQ(api.poll(reader, &packet, &has_item), 8);
    EXPECT_EQ(has_item, 5);
    // A healthy reader answers 1 to NULL data with a length, so 8 shows that the poisoned state is
    // checked before the arguments.
    EXPECT_EQ(api.push(reader, nullptr, 1), 8);
    EXPECT_EQ(api.stream_count(reader), 0u);
    TavrinelStreamInfo info{};
    // Index 0 was valid before the fault. The answer is 8 and not 1, so a caller can tell a dead
    // handle from a bad index.
    EXPECT_EQ(api.stream_at(reader, 0, &info), 8);
    // A poisoned handle still has to be closed by its owner; poisoning does not release it.
    api.close(reader);
    // Creation has no status to return, so a failure inside it can only show as a NULL handle.
    fault_seam::arm(fault_seam::Kind::OutOfMemory);
    EXPECT_EQ(api.create(), nullptr);
    // The seam is shared state outside the handle, so it is cleared here to keep an armed fault
    // from reaching the next test.
    fault_seam::disarm();
}

TEST(ElementaryReaders, PoisonedReaderAnswers8AndCountsNoStreams) {
    for_each_reader([](const auto& api, const Bytes8& input) {
        expect_poisoned_reader(api, input);
    });
}

// FLV writer.

TEST(FlvMuxerExports, RegistersOnlyCodecsWithATagEncoding) {
    FlvWriter w;
    const Bytes8 avcc = hex_bytes("01 64 00 1F");
    const Bytes8 asc = hex_bytes("12 10");
    struct VideoCase {
        const char* name;
        TavrinelVideoTrackConfig config;
        std::int32_t status;
    };
    TavrinelVideoTrackConfig null_config = video_track(TAVRINEL_CODEC_H264, {});
    // The configuration is empty but claims 3 bytes, which makes a length with nothing behind it.
    null_config.codec_config_len = 3;
    // Two refusals are told apart: 9 for a codec that exists but cannot be an FLV video track,
    // including an audio codec offered as video, and 1 for a number that names no codec or for bad
    // pointers.
    const VideoCase video[] = {
        {"H.264", video_track(TAVRINEL_CODEC_H264, avcc), 0},
        {"HEVC", video_track(TAVRINEL_CODEC_HEVC, avcc), 9},
        {"AAC as video", video_track(TAVRINEL_CODEC_AAC, asc), 9},
        {"no such codec", video_track(99, avcc), 1},
        {"NULL configuration with a length", null_config, 1},
    };
    // Every case goes to the same muxer, so the refusals are also checked with an H.264 track
    // already registered.
    for (const VideoCase& c : video) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavrinel_flv_muxer_add_video_track(w.muxer, &c.config), c.status);
    }
    struct AudioCase {
        const char* name;
        TavrinelAudioTrackConfig config;
        std::int32_t status;
    };
    // AAC and MP3 both succeed on this one muxer, so registering audio a second time is not an
    // error. MP3 also needs no configuration.
    const AudioCase audio[] = {
        {"AAC", audio_track(TAVRINEL_CODEC_AAC, asc), 0},
        {"MP3 without configuration", audio_track(TAVRINEL_CODEC_MP3, {}), 0},
        {"Opus", audio_track(TAVRINEL_CODEC_OPUS, asc), 9},
        {"no such codec", audio_track(1000, asc), 1},
    };
    for (const AudioCase& c : audio) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tavrinel_flv_muxer_add_audio_track(w.muxer, &c.config), c.status);
    }
    EXPECT_EQ(tavrinel_flv_muxer_add_audio_track(w.muxer, nullptr), 1);
    EXPECT_EQ(tavrinel_flv_muxer_add_video_track(nullptr, &video[0].config), 1);
}

TEST(FlvMuxerExports, PacketsNeedTheHeaderAndATrack) {
    FlvWriter w;
    const Bytes8 avcc = hex_bytes("01 64");
    const TavrinelVideoTrackConfig video = video_track(TAVRINEL_CODEC_H264, avcc);
    ASSERT_EQ(tavrinel_flv_muxer_add_video_track(w.muxer, &video), 0);
    // The payload is one NAL unit behind a 4-byte length: 00 00 00 01 says one byte follows, and
    // 65 is that byte. The 5 bytes in total enter the tag sizes checked below.
    MediaPacket frame = media_packet(0, 40, 40, 0, true, hex_bytes("00 00 00 01 65"));
    TavrinelPacket p = packet_of(frame);
    // A recognisable non-null address and an odd length stand in the out parameters, so any write
    // by a refused call would show. The pointer is only compared, not read through.
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(&p);
    std::size_t len = 77;
    EXPECT_EQ(tavrinel_flv_muxer_push_packet(w.muxer, &p, &data, &len), 5);  // before the header
    EXPECT_EQ(data, reinterpret_cast<std::uint8_t*>(&p));
    EXPECT_EQ(len, 77u);

    // Any non-zero byte sets a presence flag.
    EXPECT_EQ(w.header(2, 0xFF), hex_bytes("46 4C 56 01 05 00 00 00 09 00 00 00 00"));
    // The fifth byte carries the flags: 04 for audio and 01 for video give the 05 above, and here
    // it is 0. The header size of 9 and the four zero bytes of the first previous-tag size stay
    // the same.
    EXPECT_EQ(w.header(0, 0), hex_bytes("46 4C 56 01 00 00 00 00 09 00 00 00 00"));
    p.stream_id = 1;  // no audio track
    // 10 is the answer both for the audio id with no audio track added and, below, for an id that
    // belongs to no kind of track.
    EXPECT_EQ(tavrinel_flv_muxer_push_packet(w.muxer, &p, &data, &len), 10);
    p.stream_id = 2;
    EXPECT_EQ(tavrinel_flv_muxer_push_packet(w.muxer, &p, &data, &len), 10);
    p.stream_id = 0;
    p.data = nullptr;
    // The length is still 5 while the data is NULL, so this is an argument error and is not
    // treated as an empty packet.
    EXPECT_EQ(tavrinel_flv_muxer_push_packet(w.muxer, &p, &data, &len), 1);
    EXPECT_EQ(tavrinel_flv_muxer_push_packet(w.muxer, nullptr, &data, &len), 1);
    EXPECT_EQ(tavrinel_flv_muxer_push_packet(w.muxer, &p, nullptr, &len), 1);
    EXPECT_EQ(len, 77u);
    std::uint8_t* out = nullptr;
    EXPECT_EQ(tavrinel_flv_muxer_write_header(w.muxer, 1, 1, &out, nullptr), 1);

    // The first packet brings the sequence header: two tags; the next one tag.
    const Bytes8 first = w.push(frame);
    // Each tag has an 11-byte header, 5 bytes of AVC fields, its body and a 4-byte size. The
    // 2-byte configuration makes 22 and the 5-byte frame 25, so 47 in all. The refused pushes
    // above did not use up the sequence header.
    EXPECT_EQ(first.size(), (11 + 5 + 2 + 4) + (11 + 5 + 5 + 4u));
    // Offset 11 is the first byte after the tag header: 1 in the high half marks a keyframe and 7
    // in the low half is AVC. The 0 that follows marks the sequence header.
    EXPECT_EQ(first[11], 0x17);
    EXPECT_EQ(first[12], 0x00);
    frame.keyframe = false;
    const Bytes8 second = w.push(frame);
    EXPECT_EQ(second.size(), 11 + 5 + 5 + 4u);
    // The high half is now 2, an inter frame, because keyframe was cleared before this push.
    EXPECT_EQ(second[11], 0x27);
}

TEST(FlvMuxerExports, WhatTheWriterWritesTheReaderReadsBack) {
    const ReaderOutput source = read_directly<container::flv::FlvDemuxer>(
        read_fixture("flv/h264_aac.flv"));
    ASSERT_EQ(source.streams.size(), 2u);
    std::vector<MediaPacket> pushed = source.packets;
    // A negative composition time survives the trip too.
    MediaPacket early = media_packet(0, 1998, 2000, 0, false, hex_bytes("00 00 00 02 41 9A"));
    // Its pts of 1998 lies before its dts of 2000, so the tag must store an offset of -2, which
    // works only if the 24-bit field is written and read as signed.
    pushed.push_back(early);
    // This relies on the fixture's order of streams: video at index 0 and audio at index 1.
    const Bytes8 file = write_flv(source.streams[0].codec_config, source.streams[1].codec_config, pushed);
    const ReaderOutput back = read_through(kFlv, file);
    // The expected packets are those pushed, including the added one, while the streams must still
    // equal the fixture's.
    EXPECT_EQ(back.packets, pushed);
    EXPECT_EQ(back.streams, source.streams);
}

// ADTS and MP3 writers.

TEST(FramingMuxerExports, CreationRefusesFormatsTheHeaderCannotCarry) {
    struct AdtsCase {
        const char* name;
        std::uint32_t rate;
        std::uint8_t channels;
        bool made;
    };
    // The header stores the rate as an index into a fixed table, which has 44100 but not 44000,
    // and the channels in three bits, so 7 is the largest value that fits.
    const AdtsCase adts[] = {
        {"44100 Hz stereo", 44100, 2, true},
        {"44000 Hz has no index", 44000, 2, false},
        {"7 channels", 48000, 7, true},
        {"8 channels", 48000, 8, false},
    };
    for (const AdtsCase& c : adts) {
        SCOPED_TRACE(c.name);
        TavrinelAdtsMuxer* made = tavrinel_adts_muxer_create(c.rate, c.channels);
        EXPECT_EQ(made != nullptr, c.made);
        // For the refused cases this closes NULL, so close has to accept it.
        tavrinel_adts_muxer_close(made);
    }
    struct Mp3Case {
        const char* name;
        TavrinelMp3Format format;
        bool made;
    };
    // The fields are version, kbit/s, sample rate and channel mode; versions 0, 1 and 2 are
    // MPEG-1, 2 and 2.5, and mode 3 is mono. The low bits of 0x80000000 are 0 and would pass for
    // MPEG-1 if the number were cut short, so the whole value has to be checked.
    const Mp3Case mp3[] = {
        {"MPEG-1 128 kbit/s 44100 Hz", {0, 128, 44100, 1}, true},
        {"MPEG-2 has no 320 kbit/s", {1, 320, 22050, 1}, false},
        {"MPEG-2.5 8 kbit/s 8000 Hz mono", {2, 8, 8000, 3}, true},
        {"MPEG-1 has no 22050 Hz", {0, 128, 22050, 0}, false},
        {"version 3", {3, 128, 44100, 0}, false},
        {"version far out", {0x80000000u, 128, 44100, 0}, false},
        {"channel mode 4", {0, 128, 44100, 4}, false},
    };
    for (const Mp3Case& c : mp3) {
        SCOPED_TRACE(c.name);
        TavrinelMp3Muxer* made = tavrinel_mp3_muxer_create(&c.format);
        EXPECT_EQ(made != nullptr, c.made);
        tavrinel_mp3_muxer_close(made);
    }
    EXPECT_EQ(tavrinel_mp3_muxer_create(nullptr), nullptr);
}

// A poll with nothing written hands out NULL and 0, over whatever the out pointers held.
template <class H>
void expect_nothing_pending(std::int32_t (*poll)(H*, std::uint8_t**, std::size_t*), H* muxer) {
    // The handle's own address serves as a non-null value, so the NULL expected below can only
    // have been written by the poll.
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(muxer);
    std::size_t len = 9;
    ASSERT_EQ(poll(muxer, &data, &len), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 0u);
}

TEST(FramingMuxerExports, AdtsOutputGathersUntilPolled) {
    TavrinelAdtsMuxer* muxer = tavrinel_adts_muxer_create(44100, 2);
    ASSERT_NE(muxer, nullptr);
    expect_nothing_pending(tavrinel_adts_muxer_poll_bytes, muxer);

    const Bytes8 frame = {0x21, 0x10, 0x05};
    const TavrinelPacket p = payload_packet(frame);
    ASSERT_EQ(tavrinel_adts_muxer_push_packet(muxer, &p), 0);
    ASSERT_EQ(tavrinel_adts_muxer_push_packet(muxer, &p), 0);
    // This is 8186 bytes, or 8193 with the 7-byte header. The frame length field has 13 bits and
    // ends at 8191.
    const Bytes8 too_large(8192 - 7 + 1, 0);
    const TavrinelPacket big = payload_packet(too_large);
    EXPECT_EQ(tavrinel_adts_muxer_push_packet(muxer, &big), 4);
    TavrinelPacket null_data = p;
    null_data.data = nullptr;
    EXPECT_EQ(tavrinel_adts_muxer_push_packet(muxer, &null_data), 1);
    EXPECT_EQ(tavrinel_adts_muxer_push_packet(muxer, nullptr), 1);
    // Flushing succeeds but hands out nothing itself; both frames are still there for the poll
    // below.
    EXPECT_EQ(tavrinel_adts_muxer_flush(muxer), 0);
    EXPECT_EQ(tavrinel_adts_muxer_flush(nullptr), 1);
    std::size_t len = 0;
    EXPECT_EQ(tavrinel_adts_muxer_poll_bytes(muxer, nullptr, &len), 1);

    // The length field counts header and payload, 7 + 3 = 10: byte 01 supplies 8 and the top three
    // bits of 5F supply 2. In 50 80 are the index for 44100 Hz and the channel count 2.
    const Bytes8 one = concat({hex_bytes("FF F1 50 80 01 5F FC"), frame});
    // Exactly two frames come out, so the refused pushes left no partial header behind.
    EXPECT_EQ(take_output(tavrinel_adts_muxer_poll_bytes, muxer), concat({one, one}));
    expect_nothing_pending(tavrinel_adts_muxer_poll_bytes, muxer);
    tavrinel_adts_muxer_close(muxer);
}

TEST(FramingMuxerExports, AdtsFramesWrittenReadBackUnchanged) {
    const Bytes8 fixture = read_fixture("adts/aac_lc_48000_stereo.adts");
    const ReaderOutput source = read_through(kAdts, fixture);
    // Without this check, a reader that returned nothing would make the round trip pass on two
    // empty results.
    ASSERT_FALSE(source.packets.empty());
    EXPECT_EQ(read_through(kAdts, write_adts(48000, 2, source.packets)), source);
}

TEST(FramingMuxerExports, Mp3FramesMustFillTheirHeader) {
    const TavrinelMp3Format format = {0, 128, 44100, 3};
    TavrinelMp3Muxer* muxer = tavrinel_mp3_muxer_create(&format);
    ASSERT_NE(muxer, nullptr);
    // 144 * 128000 / 44100 is 417.96, cut to 417. Less the 4-byte header, a plain frame takes 413
    // bytes of body and a padded one 414.
    const std::uint32_t frame = container::mpeg_audio::frame_length(
        container::mpeg_audio::MpegVersion::Mpeg1, 128, 44100, false);  // 417
    const Bytes8 body(frame - 4, 0xA5);
    const Bytes8 padded(frame + 1 - 4, 0x5A);
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(muxer);
    std::size_t len = 3;
    // 414 bytes without the padding flag are one too many, and 413 with it are one too few; both
    // give 4.
    EXPECT_EQ(tavrinel_mp3_muxer_write_frame(muxer, padded.data(), padded.size(), 0, &data, &len),
              4);
    EXPECT_EQ(tavrinel_mp3_muxer_write_frame(muxer, body.data(), body.size(), 1, &data, &len), 4);
    // NULL with length 0 is a valid empty body and fails only on its size, with 4. NULL with
    // length 4 is a bad argument and gives 1.
    EXPECT_EQ(tavrinel_mp3_muxer_write_frame(muxer, nullptr, 0, 0, &data, &len), 4);
    EXPECT_EQ(tavrinel_mp3_muxer_write_frame(muxer, nullptr, 4, 0, &data, &len), 1);
    EXPECT_EQ(tavrinel_mp3_muxer_write_frame(muxer, body.data(), body.size(), 0, nullptr, &len), 1);
    EXPECT_EQ(data, reinterpret_cast<std::uint8_t*>(muxer));
    EXPECT_EQ(len, 3u);

    // The muxer still works after the refusals, so a wrong size or argument does not poison it.
    ASSERT_EQ(tavrinel_mp3_muxer_write_frame(muxer, body.data(), body.size(), 0, &data, &len), 0);
    const Bytes8 plain = take_buffer(data, len);
    // In 90 the high half selects 128 kbit/s and the low half means 44100 Hz without padding. C4
    // is mono with the original bit set.
    EXPECT_EQ(plain, concat({hex_bytes("FF FB 90 C4"), body}));
    // Any non-zero padding byte sets the padding bit.
    for (const std::uint8_t padding : {std::uint8_t{1}, std::uint8_t{0x80}}) {
        ASSERT_EQ(tavrinel_mp3_muxer_write_frame(muxer, padded.data(), padded.size(), padding,
                                                 &data, &len),
                  0);
        // 92 differs from 90 only in the padding bit, value 2, whether the caller passed 1 or
        // 0x80.
        EXPECT_EQ(take_buffer(data, len), concat({hex_bytes("FF FB 92 C4"), padded}));
    }
    tavrinel_mp3_muxer_close(muxer);
}

TEST(FramingMuxerExports, Mp3FramesWrittenReadBackUnchanged) {
    // ffmpeg's MPEG-2 file: 32 kbit/s, 22050 Hz, mono, every frame the same size or one byte
    // longer (padding).
    const Bytes8 fixture = read_fixture("mp3/mpeg2_mono_22050.mp3");
    const ReaderOutput source = read_through(kMp3, fixture);
    ASSERT_FALSE(source.packets.empty());
    // At this format a frame is 72 * 32000 / 22050 = 104.49, so 104 bytes, or 105 when padded.
    // Each packet has to be written with the padding its size calls for.
    const Bytes8 file = write_mp3({1, 32, 22050, 3}, source.packets);
    EXPECT_EQ(read_through(kMp3, file), source);
}

// Ogg writer.

TEST(OggMuxerExports, PagesGatherUntilPolled) {
    TavrinelOggMuxer* muxer = tavrinel_ogg_muxer_create(0x1234);
    ASSERT_NE(muxer, nullptr);
    expect_nothing_pending(tavrinel_ogg_muxer_poll_bytes, muxer);

    const Bytes8 payload = {1, 2, 3};
    TavrinelPacket p = payload_packet(payload);
    // 960 is 0x03C0, which shows up as C0 03 in the first page's granule position.
    p.pts = 960;
    ASSERT_EQ(tavrinel_ogg_muxer_push_packet(muxer, &p), 0);
    p.pts = -1;
    p.discard = 9;  // any non-zero byte ends the stream
    ASSERT_EQ(tavrinel_ogg_muxer_push_packet(muxer, &p), 0);
    // A page has at most 255 lacing values of up to 255 each. 65025 is 255 * 255 and needs one
    // more value of 0 to end the packet, so 65024 is the largest payload for one page.
    const Bytes8 too_large(65025, 0);
    const TavrinelPacket big = payload_packet(too_large);
    EXPECT_EQ(tavrinel_ogg_muxer_push_packet(muxer, &big), 5);
    TavrinelPacket null_data = p;
    null_data.data = nullptr;
    EXPECT_EQ(tavrinel_ogg_muxer_push_packet(muxer, &null_data), 1);
    EXPECT_EQ(tavrinel_ogg_muxer_flush(muxer), 0);
    EXPECT_EQ(tavrinel_ogg_muxer_push_packet(muxer, nullptr), 1);
    EXPECT_EQ(tavrinel_ogg_muxer_flush(nullptr), 1);
    std::size_t len = 0;
    EXPECT_EQ(tavrinel_ogg_muxer_poll_bytes(muxer, nullptr, &len), 1);

    const Bytes8 pages = take_output(tavrinel_ogg_muxer_poll_bytes, muxer);
    // A page is a 27-byte header, one lacing value and the payload: 27 + 1 + 3 = 31 bytes, so 62
    // for the two.
    const std::size_t page = 27 + 1 + payload.size();
    ASSERT_EQ(pages.size(), 2 * page);
    // The sixth byte, 02, marks the beginning of the stream. The slice stops before the serial
    // number, which the second page's check covers.
    EXPECT_EQ(hex(std::span(pages).subspan(0, 14)), "4F 67 67 53 00 02 C0 03 00 00 00 00 00 00");
    // Flag 04 ends the stream and the pts of -1 fills the granule position with FF. The serial
    // 0x1234 follows in little-endian order, then page number 1. The slice ends before the
    // checksum.
    EXPECT_EQ(hex(std::span(pages).subspan(page, 22)),
              "4F 67 67 53 00 04 FF FF FF FF FF FF FF FF 34 12 00 00 01 00 00 00");
    expect_nothing_pending(tavrinel_ogg_muxer_poll_bytes, muxer);
    tavrinel_ogg_muxer_close(muxer);
}

TEST(OggMuxerExports, WhatTheWriterWritesTheReaderReadsBack) {
    const ReaderOutput source = read_through(kOgg, read_fixture("ogg/opus_48k_stereo.opus"));
    ASSERT_EQ(source.streams.size(), 1u);
    // Each packet's pts and duration: its page's granule position is its end time.
    const Bytes8 file = write_ogg(7, source.streams[0].codec_config, source.packets);
    EXPECT_EQ(read_through(kOgg, file), source);
}

// WAV.

struct WavRead {
    StreamInfo stream;
    MediaPacket packet;
};

// A failure is recorded here but cannot end the calling test, because gtest's ASSERT macros do not
// work in a function that returns a value. Callers must therefore check the optional before using
// it.
std::optional<WavRead> parse(const Bytes8& file) {
    TavrinelStreamInfo s{};
    TavrinelPacket p{};
    const std::int32_t status = tavrinel_wav_parse(file.data(), file.size(), &s, &p);
    EXPECT_EQ(status, 0);
    if (status != 0) return std::nullopt;
    // The records are built before the two frees below, which give back the memory that s and p
    // point to.
    WavRead read{stream_record(s), packet_record(p)};
    tavrinel_stream_info_free(&s);
    tavrinel_packet_free(&p);
    return read;
}

TEST(WavExports, ParseDescribesTheStreamAndItsOnePacket) {
    struct Case {
        const char* file;
        const char* raw;
        std::uint32_t rate;
        std::uint16_t channels;
        std::int64_t block;
    };
    // The last field is the size in bytes of one sample across all channels: 2 channels of 2
    // bytes, or 1 channel of 4, so 4 both times.
    const Case cases[] = {
        {"wav/pcm16_48k_stereo.wav", "wav/pcm16_48k_stereo.raw", 48000, 2, 4},
        {"wav/float32_44k_mono.wav", "wav/float32_44k_mono.raw", 44100, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto read = parse(read_fixture(c.file));
        ASSERT_TRUE(read);
        const Bytes8 raw = read_fixture(c.raw);
        EXPECT_EQ(read->stream,
                  audio_stream(Codec::RawAudio, 0, {1, c.rate}, c.rate, c.channels, {}));
        // The timebase is one over the sample rate, so the duration counts samples per channel:
        // 4000 bytes in blocks of 4 would give 1000.
        const std::int64_t samples = static_cast<std::int64_t>(raw.size()) / c.block;
        EXPECT_EQ(read->packet, media_packet(0, 0, 0, samples, true, raw));
    }
}

// A fmt chunk of zeros is described as it reads: no error, and a block align of 0 counts as 1.
TEST(WavExports, ParseTakesZerosInTheFmtChunkAsRead) {
    const Bytes8 file = read_fixture("wav/pcm16_48k_stereo.wav");
    const Bytes8 raw = read_fixture("wav/pcm16_48k_stereo.raw");
    // The fixture's fmt chunk follows the RIFF header: channels at 22, sample rate at 24, bits per
    // sample at 34.
    Bytes8 zeroed = file;
    // Bytes 32 and 33, where the chunk stores its block align, are left as they are. The block
    // size of 1 expected below therefore has to follow from the zeroed channels and bits per
    // sample.
    for (const std::size_t at : {22, 23, 24, 25, 26, 27, 34, 35}) zeroed[at] = 0;
    const auto read = parse(zeroed);
    ASSERT_TRUE(read);
    // A rate of 0 goes into the timebase unchanged, giving a denominator of 0, so callers must
    // check it before dividing.
    EXPECT_EQ(read->stream, audio_stream(Codec::RawAudio, 0, {1, 0}, 0, 0, {}));
    EXPECT_EQ(read->packet, media_packet(0, 0, 0, static_cast<std::int64_t>(raw.size()), true, raw));
}

TEST(WavExports, ParseChecksItsArgumentsAndWritesNothingOnFailure) {
    const Bytes8 file = read_fixture("wav/pcm16_48k_stereo.wav");
    TavrinelStreamInfo s{};
    // Both records are marked with 77, so that a partial write by any of the failing calls below
    // would be noticed.
    s.stream_id = 77;
    TavrinelPacket p{};
    p.stream_id = 77;
    // NULL with length 0 is a valid empty input, so it fails on its content with 5, while NULL
    // with length 4 fails as an argument with 1.
    EXPECT_EQ(tavrinel_wav_parse(nullptr, 0, &s, &p), 5);  // not a RIFF file
    // Twelve bytes are just the RIFF header with its WAVE tag, and no chunk follows.
    EXPECT_EQ(tavrinel_wav_parse(file.data(), 12, &s, &p), 5);  // no fmt chunk
    EXPECT_EQ(tavrinel_wav_parse(nullptr, 4, &s, &p), 1);
    EXPECT_EQ(tavrinel_wav_parse(file.data(), file.size(), nullptr, &p), 1);
    EXPECT_EQ(tavrinel_wav_parse(file.data(), file.size(), &s, nullptr), 1);
    EXPECT_EQ(s.stream_id, 77u);
    EXPECT_EQ(p.stream_id, 77u);
    EXPECT_EQ(p.data, nullptr);
    fault_seam::arm(fault_seam::Kind::OutOfMemory);
    // Parsing works without a handle, so there is nothing to poison: the fault is reported as 7
    // and the packet stays empty, leaving the caller nothing to free.
    EXPECT_EQ(tavrinel_wav_parse(file.data(), file.size(), &s, &p), 7);
    EXPECT_EQ(p.data, nullptr);
}

TEST(WavExports, WriterHandsOutItsFileOnceAndIsSpentAfter) {
    TavrinelWavMuxer* muxer = tavrinel_wav_muxer_create(48000, 2, 16);
    ASSERT_NE(muxer, nullptr);
    const Bytes8 raw = read_fixture("wav/pcm16_48k_stereo.raw");
    // 1000 bytes are 250 whole stereo samples of 4 bytes, so the split falls between samples.
    const Bytes8 first(raw.begin(), raw.begin() + 1000);
    const Bytes8 rest(raw.begin() + 1000, raw.end());
    for (const Bytes8* part : {&first, &rest}) {
        const TavrinelPacket p = payload_packet(*part);
        ASSERT_EQ(tavrinel_wav_muxer_push_packet(muxer, &p), 0);
    }
    EXPECT_EQ(tavrinel_wav_muxer_push_packet(muxer, nullptr), 1);
    const Bytes8 file = take_output(tavrinel_wav_muxer_finish, muxer);
    const auto read = parse(file);
    ASSERT_TRUE(read);
    // Both pushes come back as one payload, which shows that the muxer joins them into a single
    // data chunk.
    EXPECT_EQ(read->packet.payload, Bytes::copy_of(raw));
    EXPECT_EQ(read->stream.sample_rate, 48000u);
    EXPECT_EQ(read->stream.channels, 2);

    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(muxer);
    std::size_t len = 3;
    // The file has already been handed out, so this is a wrong state (2), and the out parameters
    // keep their markers. A later push is refused the same way.
    EXPECT_EQ(tavrinel_wav_muxer_finish(muxer, &data, &len), 2);
    EXPECT_EQ(data, reinterpret_cast<std::uint8_t*>(muxer));
    EXPECT_EQ(len, 3u);
    const TavrinelPacket more = payload_packet(first);
    EXPECT_EQ(tavrinel_wav_muxer_push_packet(muxer, &more), 2);
    tavrinel_wav_muxer_close(muxer);
    tavrinel_wav_muxer_close(nullptr);
}

TEST(WavExports, FormatRecordChoosesIntegerOrFloatOnly) {
    struct Case {
        const char* name;
        std::uint32_t format;
        bool made;
        std::uint8_t format_tag;
    };
    const Case cases[] = {
        {"integer PCM", 0, true, 1},
        {"IEEE float", 1, true, 3},
        {"format 2", 2, false, 0},
        {"format far out", 0xFFFFFFFFu, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 32 bits is a valid width for integers and for floats, so only the format number decides
        // whether a muxer is made.
        const TavrinelWavFormat format = {c.format, 1, 44100, 32};
        TavrinelWavMuxer* muxer = tavrinel_wav_muxer_create_with_format(&format);
        ASSERT_EQ(muxer != nullptr, c.made);
        if (muxer == nullptr) continue;
        // Finishing without any push still yields a complete file, with headers and an empty data
        // chunk. The size check guards the two indexed reads below.
        const Bytes8 file = take_output(tavrinel_wav_muxer_finish, muxer);
        ASSERT_GE(file.size(), 44u);
        // Offset 20 is the low byte of the format tag: 12 bytes of RIFF header and 8 of chunk
        // header come before it. WAVE uses 1 for integer PCM and 3 for float.
        EXPECT_EQ(file[20], c.format_tag);
        EXPECT_EQ(file[34], 32);  // bits per sample
        tavrinel_wav_muxer_close(muxer);
    }
    EXPECT_EQ(tavrinel_wav_muxer_create_with_format(nullptr), nullptr);
}

// Each writer takes its fault in a different operation or with a different handle type. The call
// that is struck returns 7 and the calls after it 8, so any entry point can poison a handle and
// all those tried here respect it.
TEST(ElementaryWriters, PoisonedWriterAnswers8) {
    const Bytes8 payload = {1, 2};
    const TavrinelPacket p = payload_packet(payload);
    std::uint8_t* data = nullptr;
    std::size_t len = 0;

    TavrinelAdtsMuxer* adts = tavrinel_adts_muxer_create(48000, 2);
    fault_seam::arm();
    EXPECT_EQ(tavrinel_adts_muxer_push_packet(adts, &p), 7);
    EXPECT_EQ(tavrinel_adts_muxer_flush(adts), 8);
    EXPECT_EQ(tavrinel_adts_muxer_poll_bytes(adts, &data, &len), 8);
    tavrinel_adts_muxer_close(adts);

    TavrinelOggMuxer* ogg = tavrinel_ogg_muxer_create(1);
    fault_seam::arm();
    EXPECT_EQ(tavrinel_ogg_muxer_poll_bytes(ogg, &data, &len), 7);
    EXPECT_EQ(tavrinel_ogg_muxer_flush(ogg), 8);
    EXPECT_EQ(tavrinel_ogg_muxer_push_packet(ogg, &p), 8);
    tavrinel_ogg_muxer_close(ogg);

    const TavrinelMp3Format format = {0, 128, 44100, 3};
    TavrinelMp3Muxer* mp3 = tavrinel_mp3_muxer_create(&format);
    fault_seam::arm();
    EXPECT_EQ(tavrinel_mp3_muxer_write_frame(mp3, nullptr, 0, 0, &data, &len), 7);
    // A healthy muxer answers 4 to this empty body, so 8 shows that the handle is checked before
    // the frame size.
    EXPECT_EQ(tavrinel_mp3_muxer_write_frame(mp3, nullptr, 0, 0, &data, &len), 8);
    tavrinel_mp3_muxer_close(mp3);

    TavrinelFlvMuxer* flv = tavrinel_flv_muxer_create();
    fault_seam::arm();
    EXPECT_EQ(tavrinel_flv_muxer_write_header(flv, 1, 1, &data, &len), 7);
    EXPECT_EQ(tavrinel_flv_muxer_write_header(flv, 1, 1, &data, &len), 8);
    const TavrinelAudioTrackConfig aac = audio_track(TAVRINEL_CODEC_AAC, {});
    EXPECT_EQ(tavrinel_flv_muxer_add_audio_track(flv, &aac), 8);
    EXPECT_EQ(tavrinel_flv_muxer_push_packet(flv, &p, &data, &len), 8);
    tavrinel_flv_muxer_close(flv);

    TavrinelWavMuxer* wav = tavrinel_wav_muxer_create(8000, 1, 8);
    fault_seam::arm();
    EXPECT_EQ(tavrinel_wav_muxer_push_packet(wav, &p), 7);
    EXPECT_EQ(tavrinel_wav_muxer_finish(wav, &data, &len), 8);
    tavrinel_wav_muxer_close(wav);
    // These variables went through every poll, write and finish above without being reset, so none
    // of the failing calls wrote to them.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 0u);

    fault_seam::arm(fault_seam::Kind::OutOfMemory);
    EXPECT_EQ(tavrinel_wav_muxer_create(8000, 1, 8), nullptr);
    // The default fault, like running out of memory, makes creation return NULL, so no exception
    // crosses the C interface.
    fault_seam::arm();
    EXPECT_EQ(tavrinel_ogg_muxer_create(1), nullptr);
    fault_seam::disarm();
}

}  // namespace
}  // namespace tavrinel::ffi

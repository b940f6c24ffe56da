// Files written through the FLV, ADTS, MP3, Ogg and WAV exports, read by ffprobe and ffmpeg, and
// read back through the exports. Linux only: the tools run at test time.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "support/elementary_exports_support.hpp"
#include "support/ffprobe.hpp"
#include "support/ffprobe_streams.hpp"
#include "support/framing_test_support.hpp"
#include "support/oggwav_test_support.hpp"
#include "tavrinel/tavrinel.h"

namespace tavrinel::ffi {
namespace {

using namespace tavrinel::testing;
using Bytes8 = std::vector<std::uint8_t>;

TEST(ElementaryExportsInterop, FlvWrittenThroughTheExportsReadsWithOurTimesAndKeyframes) {
    // The fixture's own packets and codec configs feed the writer, so this one result serves as
    // the input, as the yardstick for ffprobe's view and as the expected read-back.
    const ReaderOutput source = read_through(kFlv, read_fixture("flv/h264_aac.flv"));
    ASSERT_EQ(source.streams.size(), 2u);
    ASSERT_TRUE(source.streams[0].is_video());

    // The video config goes first and the audio config second, which is why stream 0 was checked
    // to be video above.
    const Bytes8 file =
        write_flv(source.streams[0].codec_config, source.streams[1].codec_config, source.packets);

    const TempDir dir;
    const auto path = dir.write("exports.flv", file);
    const auto probed = probe_packets(path);
    const auto streams = probe_streams(path);
    ASSERT_EQ(probed.size(), source.packets.size());
    for (std::size_t i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "packet " << i);
        const MediaPacket& ours = source.packets[i];
        const auto index = static_cast<std::size_t>(probed[i].stream_index);
        // Guards the lookup below. A negative index from ffprobe becomes a huge number in the cast
        // and fails here too.
        ASSERT_LT(index, streams.size());
        // Streams are matched by type, without assuming that ffprobe numbers them as our stream
        // ids do.
        EXPECT_EQ(streams[index].codec_type, ours.stream_id == 0 ? "video" : "audio");
        EXPECT_EQ(probed[i].pts, ours.pts);
        EXPECT_EQ(probed[i].dts, ours.dts);
        EXPECT_EQ(probed[i].keyframe(), ours.keyframe);
        EXPECT_EQ(probed[i].size, ours.payload.size());
    }
    // Any message at all from the decoder fails the test, which covers payload damage that leaves
    // times and sizes intact.
    EXPECT_EQ(ffmpeg_decode_messages(path), "");
    EXPECT_EQ(read_through(kFlv, file), source);
}

// ffprobe sees one audio stream in a file we wrote, with this codec, rate and channel count.
void expect_one_audio_stream(const std::filesystem::path& path, const std::string& codec,
                             std::uint32_t sample_rate, std::uint32_t channels) {
    const auto streams = probe_streams(path);
    // This must be fatal because streams[0] is read next. A fatal assertion leaves only this
    // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codec_type, "audio");
    EXPECT_EQ(streams[0].codec_name, codec);
    EXPECT_EQ(streams[0].sample_rate, sample_rate);
    EXPECT_EQ(streams[0].channels, channels);
}

// ffprobe's frames of a file we wrote: the same count, each at its position with the header in
// front of our payload.
void expect_frames_at_their_positions(const std::filesystem::path& path, const Bytes8& file,
                                      const ReaderOutput& ours, std::size_t header_size) {
    const auto probed = probe_packets(path);
    ASSERT_EQ(probed.size(), ours.packets.size());
    for (std::size_t i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "frame " << i);
        const auto payload = ours.packets[i].payload.span();
        // ffprobe may report no position for a packet, so this has to hold before the value is
        // dereferenced below.
        ASSERT_TRUE(probed[i].pos);
        ASSERT_EQ(probed[i].size, payload.size() + header_size);
        // The reported position is that of the header. With 7 header bytes, a frame at position 0
        // has its payload at 7, and its reported size is the payload size plus 7.
        const auto at = static_cast<std::size_t>(*probed[i].pos) + header_size;
        // std::equal is given no end for the file side, so this bound keeps it from reading past
        // the buffer.
        ASSERT_LE(at + payload.size(), file.size());
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(),
                               file.begin() + static_cast<std::ptrdiff_t>(at)));
        EXPECT_TRUE(probed[i].keyframe());
    }
}

TEST(ElementaryExportsInterop, AdtsWrittenThroughTheExportsReadsBackByteExact) {
    const Bytes8 fixture = read_fixture("adts/aac_lc_48000_stereo.adts");
    const ReaderOutput source = read_through(kAdts, fixture);
    ASSERT_EQ(source.streams.size(), 1u);
    // The rate and channel count are written by hand and must agree with the fixture, or the
    // headers would differ and the byte comparison at the end would fail.
    const Bytes8 file = write_adts(48000, 2, source.packets);

    const TempDir dir;
    const auto path = dir.write("exports.adts", file);
    ASSERT_NO_FATAL_FAILURE(expect_one_audio_stream(path, "aac", 48000, 2));
    expect_frames_at_their_positions(path, file, source, 7);
    EXPECT_EQ(read_through(kAdts, file), source);
    EXPECT_EQ(file, fixture);  // the framing ffmpeg gave the same frames, byte for byte
}

TEST(ElementaryExportsInterop, Mp3WrittenThroughTheExportsReadsBackByteExact) {
    struct Case {
        const char* fixture;
        TavrinelMp3Format format;
    };
    const Case cases[] = {
        {"mp3/mpeg2_mono_22050.mp3", {1, 32, 22050, 3}},
        {"mp3/mpeg25_mono_8000.mp3", {2, 8, 8000, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Bytes8 fixture = read_fixture(c.fixture);
        const ReaderOutput source = read_through(kMp3, fixture);
        // With no packets the per-frame loop would have nothing to compare.
        ASSERT_FALSE(source.packets.empty());
        const Bytes8 file = write_mp3(c.format, source.packets);

        const TempDir dir;
        const auto path = dir.write("exports.mp3", file);
        ASSERT_NO_FATAL_FAILURE(expect_one_audio_stream(path, "mp3", c.format.sample_rate, 1));
        // The header size is 0 because these payloads still contain their frame headers, unlike
        // the ADTS ones, so position and size are compared without an offset.
        expect_frames_at_their_positions(path, file, source, 0);  // whole frames
        EXPECT_EQ(read_through(kMp3, file), source);
        EXPECT_EQ(file, fixture);  // the framing ffmpeg gave the same frames, byte for byte
    }
}

TEST(ElementaryExportsInterop, OggOpusWrittenThroughTheExportsTimesAsTheOriginal) {
    const ReaderOutput source = read_through(kOgg, read_fixture("ogg/opus_48k_stereo.opus"));
    ASSERT_EQ(source.streams.size(), 1u);
    const Bytes8 file = write_ogg(0x2A, source.streams[0].codec_config, source.packets);

    const TempDir dir;
    const auto path = dir.write("exports.opus", file);
    // ffprobe gives our file the packets and times it gave the original (the comment header is
    // not an audio packet to it).
    const auto recorded = oggwav::recorded_probe("ogg/opus_48k_stereo.packets");
    // The expected values come from a stored probe of the original file, not from our reader, so
    // an error shared by our Ogg reader and writer cannot hide itself here.
    const auto probed = probe_packets(path);
    ASSERT_EQ(probed.size(), recorded.size());
    for (std::size_t i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "packet " << i);
        EXPECT_EQ(probed[i].pts, recorded[i].pts);
        EXPECT_EQ(probed[i].duration, recorded[i].duration);
        EXPECT_EQ(probed[i].size, recorded[i].size);
    }
    EXPECT_EQ(ffmpeg_decode_messages(path), "");
    // The loop above compares only times and sizes; this compares the payload bytes and the stream
    // description too.
    EXPECT_EQ(read_through(kOgg, file), source);
}

TEST(ElementaryExportsInterop, WavWrittenThroughTheExportsParsesBack) {
    struct Case {
        const char* raw;
        TavrinelWavFormat format;
        const char* codec;
    };
    const Case cases[] = {
        {"wav/pcm16_48k_stereo.raw", {0, 2, 48000, 16}, "pcm_s16le"},
        {"wav/float32_44k_mono.raw", {1, 1, 44100, 32}, "pcm_f32le"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const Bytes8 raw = read_fixture(c.raw);
        TavrinelWavMuxer* muxer = tavrinel_wav_muxer_create_with_format(&c.format);
        ASSERT_NE(muxer, nullptr);
        // Both formats take 4 bytes for one sample across all channels (2 x 16 bits, or 1 x 32
        // bits), so 188 bytes hold 47 whole sample frames and no piece splits a sample.
        push_in_chunks(raw, 188, [&](std::span<const std::uint8_t> piece) {
            // This packet only points into the raw buffer and is not freed here, unlike the one
            // that the parser fills further down.
            TavrinelPacket p{};
            p.data = piece.data();
            p.len = piece.size();
            EXPECT_EQ(tavrinel_wav_muxer_push_packet(muxer, &p), 0);
        });
        // The output has to be collected while the muxer is still open, so finish comes before
        // close.
        const Bytes8 file = take_output(tavrinel_wav_muxer_finish, muxer);
        tavrinel_wav_muxer_close(muxer);

        const TempDir dir;
        const auto path = dir.write("exports.wav", file);
        ASSERT_NO_FATAL_FAILURE(
            expect_one_audio_stream(path, c.codec, c.format.sample_rate, c.format.channels));

        TavrinelStreamInfo stream{};
        TavrinelPacket packet{};
        // A result of 0 means success, and only then are the stream and packet read.
        ASSERT_EQ(tavrinel_wav_parse(file.data(), file.size(), &stream, &packet), 0);
        // The bytes are copied into a vector for the comparison, so nothing refers to the packet's
        // data once it is freed below.
        EXPECT_EQ(Bytes8(packet.data, packet.data + packet.len), raw);
        EXPECT_EQ(stream.sample_rate, c.format.sample_rate);
        EXPECT_EQ(stream.channels, c.format.channels);
        tavrinel_packet_free(&packet);
        tavrinel_stream_info_free(&stream);
    }
}

}  // namespace
}  // namespace tavrinel::ffi

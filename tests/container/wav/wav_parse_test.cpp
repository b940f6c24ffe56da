// The WAV parser: the chunk walk, the errors, the packet and stream it describes, and files made
// by ffmpeg and sox.

#include "container/wav/wav_parse.hpp"

#include <gtest/gtest.h>

#include "support/oggwav_test_support.hpp"

namespace tavrinel::container::wav {
namespace {

using tavrinel::testing::oggwav::hex_bytes;
using tavrinel::testing::oggwav::read_fixture;
using tavrinel::testing::oggwav::to_vector;

using Bytes8 = std::vector<std::uint8_t>;

// There is no trailing space: tests that append chunks supply their own, and the cut-off case
// below counts characters back from the end.
constexpr const char* kFmt16BitStereo =  // "fmt ", 16 bytes: PCM, 2 channels, 48000 Hz, 16 bits
    "66 6D 74 20 10 00 00 00 01 00 02 00 80 BB 00 00 00 EE 02 00 04 00 10 00";

// Prepends the 12-byte RIFF/WAVE header. Its size field is left at 0 whatever follows, so the
// cases built with this also depend on the parser ignoring that field.
Bytes8 riff(const std::string& chunks) {
    return hex_bytes("52 49 46 46 00 00 00 00 57 41 56 45 " + chunks);
}

TEST(ParseWav, WalksTheChunks) {
    struct Case {
        const char* name;
        Bytes8 file;
        WavFormat format;
        const char* data;
    };
    const std::string fmt = kFmt16BitStereo;
    // Chunks start on even offsets, so the odd-sized LIST and first data chunks carry a pad byte
    // that their size leaves out; a walk that forgot it would read the next header one byte early.
    // The replacing fmt is 18 bytes long, showing that bytes after the first 16 are allowed. In
    // the last case only 6 of the 8 header bytes are present, so that data chunk counts as absent
    // and the result is empty, not an error.
    const Case cases[] = {
        {"fmt and data",
         riff(fmt + " 64 61 74 61 02 00 00 00 AA BB"),
         {48000, 2, 16, false},
         "AA BB"},
        {"a LIST chunk before fmt is skipped",
         riff("4C 49 53 54 03 00 00 00 01 02 03 00 " + fmt + " 64 61 74 61 01 00 00 00 AA"),
         {48000, 2, 16, false},
         "AA"},
        {"no data chunk: no data", riff(fmt), {48000, 2, 16, false}, ""},
        {"the second data chunk wins",
         riff(fmt + " 64 61 74 61 01 00 00 00 AA 00 64 61 74 61 02 00 00 00 CC DD"),
         {48000, 2, 16, false},
         "CC DD"},
        {"a data size past the end is cut off there",
         riff(fmt + " 64 61 74 61 FF FF FF FF AA BB CC"),
         {48000, 2, 16, false},
         "AA BB CC"},
        {"the RIFF size is not read",
         hex_bytes("52 49 46 46 FF FF FF FF 57 41 56 45 " + fmt + " 64 61 74 61 01 00 00 00 AA"),
         {48000, 2, 16, false},
         "AA"},
        {"a later fmt replaces an earlier one",
         riff(fmt + " 66 6D 74 20 12 00 00 00 03 00 01 00 44 AC 00 00 10 B1 02 00 04 00 20 00 00 00"
                    " 64 61 74 61 00 00 00 00"),
         {44100, 1, 32, true},
         ""},
        // Zeros are taken as read; the packet then counts a block align of 0 as 1.
        {"sample rate, channels and bits per sample 0",
         riff("66 6D 74 20 10 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
              " 64 61 74 61 03 00 00 00 AA BB CC"),
         {0, 0, 0, false},
         "AA BB CC"},
        {"a chunk header cut short ends the walk",
         riff(fmt + " 64 61 74 61 01 00"),
         {48000, 2, 16, false},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_wav(c.file);
        ASSERT_TRUE(parsed.ok()) << parsed.error().message();
        EXPECT_EQ(parsed->format, c.format);
        EXPECT_EQ(to_vector(parsed->data.span()), hex_bytes(c.data));
    }
}

TEST(ParseWav, RefusesWhatItCannotDescribe) {
    const std::string fmt = kFmt16BitStereo;
    struct Case {
        const char* name;
        Bytes8 file;
        WavError error;
    };
    // Which error comes back depends on how far the walk got. A chunk header with 7 of its 8 bytes
    // is never recognised as fmt, so the 19-byte file reports a missing chunk, not a truncated
    // one. Once the header is whole, fewer than 16 bytes of body is truncation, whether the
    // declared size says so (0x0E is 14) or the file ends early: dropping the last 6 characters
    // removes two bytes. The tag bytes FE FF are little-endian for 65534.
    const Case cases[] = {
        {"nothing", {}, WavError::not_riff()},
        {"11 bytes", hex_bytes("52 49 46 46 00 00 00 00 57 41 56"), WavError::not_riff()},
        {"RIFX", hex_bytes("52 49 46 58 00 00 00 00 57 41 56 45"), WavError::not_riff()},
        {"not WAVE", hex_bytes("52 49 46 46 00 00 00 00 41 56 49 20"), WavError::not_riff()},
        {"header only", riff(""), WavError::missing_fmt()},
        {"19 bytes", riff("66 6D 74 20 10 00 00"), WavError::missing_fmt()},
        {"data but no fmt", riff("64 61 74 61 01 00 00 00 AA"), WavError::missing_fmt()},
        {"fmt of 14 bytes",
         riff("66 6D 74 20 0E 00 00 00 01 00 02 00 80 BB 00 00 00 EE 02 00 04 00"),
         WavError::truncated_fmt()},
        {"fmt cut off by the end of the file", riff(fmt.substr(0, fmt.size() - 6)),
         WavError::truncated_fmt()},
        {"extensible format tag",
         riff("66 6D 74 20 10 00 00 00 FE FF 02 00 80 BB 00 00 00 EE 02 00 04 00 10 00"),
         WavError::unsupported_format_tag(65534)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_wav(c.file);
        ASSERT_FALSE(parsed.ok());
        // Compares the whole error, so the refused tag value has to match as well as the kind.
        EXPECT_EQ(parsed.error(), c.error);
    }
    EXPECT_EQ(WavError::unsupported_format_tag(65534).message(),
              "unsupported wFormatTag 65534 (only PCM=1 / IEEE float=3 supported)");
}

TEST(ParseWav, DescribesOneRawAudioStreamAndOnePacket) {
    struct Case {
        const char* name;
        WavFormat format;
        std::size_t data_bytes;
        std::int64_t duration;
    };
    // Duration is the number of whole blocks in the data. 1001 bytes at 4 per block give 250, and
    // the odd byte adds nothing to the count though it stays in the payload. A block align of 0
    // counts as 1, which avoids dividing by zero, so 7 bytes give 7. In the last case 65535 * 2 =
    // 131070 wraps to 65534 in 16 bits, and 65534 bytes make one block; without the wrap the
    // result would be 0.
    const Case cases[] = {
        {"16-bit stereo, 1001 bytes", {48000, 2, 16, false}, 1001, 250},
        {"no data", {48000, 2, 16, false}, 0, 0},
        {"32-bit float mono", {44100, 1, 32, true}, 400, 100},
        {"bits per sample 0: block align counts as 1", {8000, 2, 0, false}, 7, 7},
        {"everything 0: time base 1/0, block align counted as 1", {0, 0, 0, false}, 3, 3},
        {"block align taken modulo 65536: 65535 channels of 2 bytes",
         {8000, 65535, 16, false},
         65534,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is built directly, not parsed, so formats can be combined freely with data
        // lengths.
        const WavParseResult result{c.format, Bytes::adopt(Bytes8(c.data_bytes, 0x5A))};
        const StreamInfo info = result.stream_info();
        EXPECT_EQ(info.kind, StreamKind::Audio);
        EXPECT_EQ(info.codec, Codec::RawAudio);
        EXPECT_EQ(info.stream_id, 0u);
        // One tick is one sample frame, which is what lets the packet's duration be a plain block
        // count. A sample rate of 0 is passed through as 1/0, so code that divides by the time
        // base must check for it.
        EXPECT_EQ(info.time_base, (TimeBase{1, c.format.sample_rate}));
        EXPECT_EQ(info.sample_rate, c.format.sample_rate);
        EXPECT_EQ(info.channels, c.format.channels);
        EXPECT_TRUE(info.codec_config.empty());

        const MediaPacket packet = result.packet();
        EXPECT_EQ(packet.payload, result.data);
        EXPECT_EQ(packet.pts, 0);
        EXPECT_EQ(packet.dts, 0);
        EXPECT_EQ(packet.duration, c.duration);
        EXPECT_EQ(packet.stream_id, 0u);
        EXPECT_TRUE(packet.keyframe);
        EXPECT_FALSE(packet.discard);
    }
}

TEST(ParseWav, ReadsFilesMadeByFfmpegAndSox) {
    struct Case {
        const char* file;
        const char* raw;
        WavFormat format;
    };
    // Each .raw fixture holds the sample bytes expected from the data chunk of the .wav beside it,
    // with no header.
    const Case cases[] = {
        {"wav/pcm16_48k_stereo.wav", "wav/pcm16_48k_stereo.raw", {48000, 2, 16, false}},
        {"wav/float32_44k_mono.wav", "wav/float32_44k_mono.raw", {44100, 1, 32, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto parsed = parse_wav(read_fixture(c.file));
        ASSERT_TRUE(parsed.ok()) << parsed.error().message();
        EXPECT_EQ(parsed->format, c.format);
        EXPECT_EQ(to_vector(parsed->data.span()), read_fixture(c.raw));
    }
    // The tag alone decides: this file is refused for its extensible tag, although plain float
    // with tag 3 is accepted above.
    const auto extensible = parse_wav(read_fixture("wav/float32_extensible.wav"));
    ASSERT_FALSE(extensible.ok());
    EXPECT_EQ(extensible.error(), WavError::unsupported_format_tag(65534));
}

}  // namespace
}  // namespace tavrinel::container::wav

// WAV against the outside tools: files ffmpeg and sox write now, parsed; ours read by soxi,
// ffprobe and ffmpeg. Linux only: the tools run at test time.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "container/wav/wav_muxer.hpp"
#include "container/wav/wav_parse.hpp"
#include "support/ffprobe.hpp"
#include "support/oggwav_test_support.hpp"

namespace tavrinel::container::wav {
namespace {

using tavrinel::testing::CommandOutput;
using tavrinel::testing::run_command;
using tavrinel::testing::TempDir;
using tavrinel::testing::oggwav::to_vector;

// A file that cannot be opened gives an empty vector, not an error, so callers that compare
// contents have to rule out the empty case themselves.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Error output is merged into the returned text, so a failing tool's own message shows up in the
// test log. The exit code check is not fatal: the caller goes on with whatever was printed.
std::string run_ok(const std::string& command) {
    const CommandOutput out = run_command(command + " 2>&1");
    EXPECT_EQ(out.exit_code, 0) << command << ": " << out.output;
    return out.output;
}

// Single quotes keep the shell from splitting or expanding the path; the path itself must not
// contain one.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Each tool writes a file and then decodes that same file to headerless samples, which gives an
// expected data chunk that does not depend on parse_wav.
TEST(WavInterop, ParsesWhatFfmpegAndSoxWrite) {
    // (ffmpeg writes float samples as WAVE_FORMAT_EXTENSIBLE, which is refused: see the fixtures.)
    TempDir dir;
    struct Case {
        const char* name;
        std::string write;   // makes x.wav
        std::string decode;  // makes x.raw from x.wav
        WavFormat format;
    };
    const auto wav = quoted(dir.path() / "x.wav");
    const auto raw = quoted(dir.path() / "x.raw");
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    const std::string tone = "-f lavfi -i sine=frequency=300:sample_rate=";
    const Case cases[] = {
        {"ffmpeg 16-bit stereo",
         ffmpeg + tone + "48000 -t 0.1 -ac 2 -c:a pcm_s16le " + wav,
         ffmpeg + "-i " + wav + " -f s16le " + raw,
         {48000, 2, 16, false}},
        {"sox 16-bit mono",
         "sox -n -r 8000 -c 1 -e signed-integer -b 16 " + wav + " synth 0.1 sine 300",
         "sox " + wav + " -t raw " + raw,
         {8000, 1, 16, false}},
        {"sox 32-bit float mono",
         "sox -n -r 44100 -c 1 -e floating-point -b 32 " + wav + " synth 0.1 sine 300",
         "sox " + wav + " -t raw " + raw,
         {44100, 1, 32, true}},
        {"sox 32-bit float stereo",
         "sox -n -r 22050 -c 2 -e floating-point -b 32 " + wav + " synth 0.1 sine 300",
         "sox " + wav + " -t raw " + raw,
         {22050, 2, 32, true}},
    };
    // The cases share x.wav and x.raw, so each must write and decode before it reads; the order of
    // these steps matters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_ok(c.write);
        run_ok(c.decode);
        const auto parsed = parse_wav(read_file(dir.path() / "x.wav"));
        ASSERT_TRUE(parsed.ok()) << parsed.error().message();
        EXPECT_EQ(parsed->format, c.format);
        const auto expected = read_file(dir.path() / "x.raw");
        // Without this, an empty decode would match an empty data chunk and the comparison below
        // would prove nothing.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(to_vector(parsed->data.span()), expected);
    }
}

TEST(WavInterop, SoxiAndFfprobeReadOurFiles) {
    TempDir dir;
    struct Case {
        const char* name;
        WavFormat format;
        std::size_t frames;
        const char* soxi_encoding;
        const char* ffmpeg_codec;
        const char* raw_format;
    };
    // The frame counts are per channel: 4800 frames of 16-bit stereo make 19200 bytes. The 801
    // single-byte frames make an odd data chunk, so this case shows whether the outside readers
    // cope with the pad byte.
    const Case cases[] = {
        {"16-bit PCM stereo",
         {48000, 2, 16, false},
         4800,
         "Signed Integer PCM",
         "pcm_s16le",
         "s16le"},
        {"32-bit float mono",
         {44100, 1, 32, true},
         4410,
         "Floating Point PCM",
         "pcm_f32le",
         "f32le"},
        {"8-bit mono, odd length: pad byte",
         {8000, 1, 8, false},
         801,
         "Unsigned Integer PCM",
         "pcm_u8",
         "u8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t size = c.frames * c.format.block_align();
        std::vector<std::uint8_t> data(size);
        // Neighbouring bytes differ by 4 or 5 and the pattern repeats only after 2048 bytes, so a
        // lost, added or swapped byte shows up in the final comparison.
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 37) >> 3);
        // Samples are little-endian, so bytes 3, 7, 11 and so on hold the sign and the upper seven
        // exponent bits. Keeping the sign bit and setting the rest to 0x3C leaves magnitudes from
        // 2^-7 to just under 2^-5, and rules out NaN and infinity.
        if (c.format.is_float) {
            // Keep the floats finite and small: exponent byte 0x3C or 0xBC.
            for (std::size_t i = 3; i < size; i += 4) data[i] = (data[i] & 0x80) | 0x3C;
        }
        WavMuxer muxer(c.format);
        ASSERT_TRUE(muxer.push_packet(data).ok());
        const auto file = dir.write("ours.wav", muxer.finish());

        const std::string soxi = run_ok("soxi " + quoted(file));
        // The search text includes soxi's column padding, so the spaces before the colon must
        // match its output exactly.
        EXPECT_NE(soxi.find("Channels       : " + std::to_string(c.format.channels)),
                  std::string::npos)
            << soxi;
        EXPECT_NE(soxi.find("Sample Rate    : " + std::to_string(c.format.sample_rate)),
                  std::string::npos)
            << soxi;
        EXPECT_NE(soxi.find(std::to_string(c.frames) + " samples"), std::string::npos) << soxi;
        EXPECT_NE(soxi.find(c.soxi_encoding), std::string::npos) << soxi;

        const std::string stream = run_ok(
            "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of "
            "compact=p=0 " +
            quoted(file));
        // Comparing the whole output, not searching in it, also requires that ffprobe finds
        // exactly one stream.
        EXPECT_EQ(stream, "codec_name=" + std::string(c.ffmpeg_codec) +
                              "|sample_rate=" + std::to_string(c.format.sample_rate) +
                              "|channels=" + std::to_string(c.format.channels) + "\n");
        // The -y flag is needed because ours.raw is left over from the previous case, and with
        // -nostdin ffmpeg cannot ask whether to overwrite it.
        run_ok("ffmpeg -nostdin -hide_banner -v error -y -i " + quoted(file) + " -f " +
               c.raw_format + " " + quoted(dir.path() / "ours.raw"));
        // For the 801-byte case this also shows that the pad byte was not decoded as an extra
        // sample.
        EXPECT_EQ(read_file(dir.path() / "ours.raw"), data);
    }
}

}  // namespace
}  // namespace tavrinel::container::wav

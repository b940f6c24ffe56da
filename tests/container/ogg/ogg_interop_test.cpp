// Ogg against the outside tools: files ffmpeg makes now, read as ffprobe reads them; our files
// checked by oggz-validate, opusinfo, ffprobe and ffmpeg. Linux only: the tools run at test time.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "container/ogg/ogg_muxer.hpp"
#include "container/ogg/ogg_reading_support.hpp"
#include "support/ffprobe.hpp"

namespace tavrinel::container::ogg {
namespace {

using tavrinel::testing::CommandOutput;
using tavrinel::testing::probe_packets;
using tavrinel::testing::run_command;
using tavrinel::testing::TempDir;
using tavrinel::testing::oggwav::ProbeLine;
using testing::expect_probe_timing;
using testing::opus_pre_skip;
using testing::read_ogg;
using testing::ReadStream;

// Stream buffer iterators and binary mode keep whitespace and line ends as they are. A file that
// can't be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A packet without a pts or duration fails the test but is still added, with 0 in its place, so
// indexes keep matching ffprobe's packets.
std::vector<ProbeLine> probe(const std::filesystem::path& file) {
    std::vector<ProbeLine> lines;
    for (const auto& packet : probe_packets(file)) {
        EXPECT_TRUE(packet.pts && packet.duration) << file;
        lines.push_back({packet.pts.value_or(0), packet.duration.value_or(0), packet.size});
    }
    return lines;
}

// Writes the stream again through OggMuxer: the identification header, then every packet with
// its pts and duration, the last one marking the end of the stream.
std::vector<std::uint8_t> rewrite(const ReadStream& read) {
    OggMuxer muxer(0x7A5);
    MediaPacket head;
    // The identification header is not among the read packets, so it comes from the stream's
    // configuration. at(0) throws if no stream was found, which GoogleTest reports as a failure.
    head.payload = Bytes::copy_of(read.streams.at(0).config);
    EXPECT_TRUE(muxer.write_packet(head).ok());
    for (std::size_t i = 0; i < read.packets.size(); ++i) {
        MediaPacket packet;
        packet.payload = Bytes::copy_of(read.packets[i].payload);
        packet.pts = read.packets[i].pts;
        packet.duration = read.packets[i].duration;
        packet.discard = i + 1 == read.packets.size();
        EXPECT_TRUE(muxer.write_packet(packet).ok());
    }
    return muxer.take_bytes();
}

// opusinfo's "Playback length" line.
std::string opus_playback_length(const std::filesystem::path& file) {
    const CommandOutput out = run_command("opusinfo '" + file.string() + "' 2>&1");
    EXPECT_EQ(out.exit_code, 0) << out.output;
    std::smatch match;
    const std::regex line("Playback length: ([^\n]*)");
    // Without a match the tool's full output is returned, so that a failed comparison shows what
    // it printed.
    return std::regex_search(out.output, match, line) ? match[1].str()
                                                      : "(none: " + out.output + ")";
}

struct Made {
    const char* name;
    const char* file;
    const char* encode;  // ffmpeg's arguments after the input
    bool vorbis;
};

// The cases vary packet length, channels, rate and page length. page_duration is in microseconds:
// 2000000 is longer than the 0.77 s input, and 50000 is 50 ms. File names must differ because the
// cases of a test share one directory.
const Made kMade[] = {
    {"Opus 2.5 ms frames", "a.opus", "-ac 2 -c:a libopus -b:a 64k -frame_duration 2.5", false},
    {"Opus 40 ms, mono", "b.opus", "-ac 1 -c:a libopus -b:a 12k -frame_duration 40", false},
    {"Opus 120 ms packets", "c.opus", "-ac 2 -c:a libopus -frame_duration 120", false},
    {"Opus, one long page", "d.opus", "-ac 2 -c:a libopus -page_duration 2000000", false},
    {"Vorbis mono 22050 Hz, one page", "e.ogg", "-ar 22050 -ac 1 -c:a libvorbis -q:a 4", true},
    {"Vorbis stereo 48000 Hz, one page", "f.ogg", "-ac 2 -c:a libvorbis -b:a 96k", true},
    {"Vorbis stereo, pages of 50 ms", "g.ogg", "-ac 2 -c:a libvorbis -page_duration 50000", true},
};

// Encodes a generated sine tone, so no input file is needed. 0.77 s at 48000 Hz is 36960 samples,
// which is not a whole number of 40 ms or 120 ms packets. With -nostdin ffmpeg leaves the test's
// input alone, and the log level limits the captured output to errors.
std::filesystem::path make(const TempDir& dir, const Made& m) {
    const auto path = dir.path() / m.file;
    const CommandOutput out = run_command(
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "sine=frequency=500:sample_rate=48000 -t 0.77 " +
        std::string(m.encode) + " '" + path.string() + "' 2>&1");
    EXPECT_EQ(out.exit_code, 0) << out.output;
    return path;
}

TEST(OggInterop, ReadsWhatFfmpegMakesWithThePacketsFfprobeReports) {
    TempDir dir;
    for (const Made& m : kMade) {
        SCOPED_TRACE(m.name);
        const auto path = make(dir, m);
        const ReadStream read = read_ogg(read_file(path));
        ASSERT_EQ(read.streams.size(), 1u);
        // OpusTags for Opus, the comment and setup headers for Vorbis; ffprobe's list has just the
        // audio.
        const std::size_t headers = m.vorbis ? 2 : 1;
        ASSERT_GT(read.packets.size(), headers);
        const auto audio = std::span(read.packets).subspan(headers);
        const std::int64_t offset = expect_probe_timing(audio, probe(path), m.vorbis);
        // The Vorbis origin is not fixed here: only the agreement that expect_probe_timing checks
        // counts. For Opus the offset must be exactly the pre-skip.
        if (!m.vorbis) {
            EXPECT_EQ(offset, opus_pre_skip(read.streams[0].config));
        }
    }
}

TEST(OggInterop, OurFilesPassTheValidatorAndPlayLikeTheOriginals) {
    TempDir dir;
    for (const Made& m : kMade) {
        SCOPED_TRACE(m.name);
        const auto original = make(dir, m);
        // The file goes through our reader and then our muxer, so a fault in either can show up in
        // the outside tools below.
        const auto ours =
            dir.write(std::string("ours_") + m.file, rewrite(read_ogg(read_file(original))));

        const CommandOutput validate = run_command("oggz-validate '" + ours.string() + "' 2>&1");
        EXPECT_EQ(validate.exit_code, 0) << validate.output;
        // The decoder must have nothing to say, whereas the validator is judged by its exit code.
        EXPECT_EQ(tavrinel::testing::ffmpeg_decode_messages(ours), "");

        // ffprobe sees the same packets and times in both (up to its Vorbis origin, which
        // depends on how the first audio page is filled).
        const auto theirs_probed = probe(original);
        const auto ours_probed = probe(ours);
        ASSERT_EQ(ours_probed.size(), theirs_probed.size());
        // The times of the first Vorbis packet are left out, and the offset is taken from the
        // second. Sizes are still compared from packet 0.
        const std::size_t timed_from = m.vorbis ? 1 : 0;
        const std::int64_t offset = ours_probed[timed_from].pts - theirs_probed[timed_from].pts;
        if (!m.vorbis) {
            EXPECT_EQ(offset, 0);
        }
        for (std::size_t i = 0; i < ours_probed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ours_probed[i].size, theirs_probed[i].size);
            if (i < timed_from) continue;
            // One constant offset must fit the whole file. If packet 1 is shifted by 64, packet 2
            // must be shifted by 64 as well, so a gap or drift within the file still fails.
            EXPECT_EQ(ours_probed[i].pts - theirs_probed[i].pts, offset);
            // The last Vorbis packet's duration is not compared; for Opus the last one counts too,
            // which covers end trimming.
            if (!m.vorbis || i + 1 < ours_probed.size()) {
                EXPECT_EQ(ours_probed[i].duration, theirs_probed[i].duration);
            }
        }
        if (!m.vorbis) {
            // Compares the total length as a tool other than ffprobe works it out.
            EXPECT_EQ(opus_playback_length(ours), opus_playback_length(original));
        }
    }
}

}  // namespace
}  // namespace tavrinel::container::ogg

// The MP4 reader's packets against ffprobe's on files ffmpeg made: plain, fast-start, fragmented
// (with and without default-base-is-moof, several tracks a fragment), with edit lists,
// encrypted with 'cenc-aes-ctr' (read with the key), and with a sample whose chunk points into
// the movie box. Every packet's stream, times, flags, size and a checksum of its bytes must
// match, but for that sample: ffprobe reads the movie's bytes as its payload, the reader passes
// it over.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "demuxer_test_support.hpp"
#include "support/ffprobe.hpp"
#include "support/fixtures.hpp"

namespace tavrinel::container::isobmff {
namespace {

using namespace testing;

constexpr std::array<std::uint8_t, 16> kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                               0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// zlib's CRC-32, which ffprobe prints as data_hash=CRC32:xxxxxxxx.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

struct Probed {
    int stream = 0;
    std::int64_t pts = 0, dts = 0, duration = 0;
    bool keyframe = false, discard = false;
    std::size_t size = 0;
    std::string hash;
};

std::vector<Probed> probe(const std::string& path, bool with_key) {
    const std::string key = with_key ? " -decryption_key 00112233445566778899aabbccddeeff" : "";
    const auto result = tavrinel::testing::run_command(
        "ffprobe -v error" + key + " -show_data_hash CRC32 -show_entries " +
        "packet=stream_index,pts,dts,duration,size,flags,data_hash -of compact=p=0 " + path + " 2>&1");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::vector<Probed> out;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) {
            const auto equals = part.find('=');
            if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
        // A packet with side data goes on over further lines.
        if (line.rfind("stream_index=", 0) != 0) {
            if (!out.empty() && fields.contains("data_hash")) out.back().hash = fields["data_hash"];
            continue;
        }
        const auto number = [&](const char* name) {
            return fields[name] == "N/A" ? std::int64_t{-1} : std::stoll(fields[name]);
        };
        out.push_back({static_cast<int>(number("stream_index")), number("pts"), number("dts"), number("duration"),
                       fields["flags"].find('K') != std::string::npos,
                       fields["flags"].find('D') != std::string::npos, static_cast<std::size_t>(number("size")),
                       fields["data_hash"]});
    }
    return out;
}

std::string hash_of(const Buf& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", crc32(bytes));
    return std::string("CRC32:") + text;
}

// A sample ffprobe reads from where no media data lies: its stream and its place in the stream.
struct Lost {
    int stream = -1;
    std::size_t packet = 0;
};

struct Case {
    const char* file;
    bool encrypted;
    bool fragmented;
    Lost lost = {};
};

class Mp4ReaderAgainstFfprobe : public ::testing::TestWithParam<Case> {};

TEST_P(Mp4ReaderAgainstFfprobe, EveryPacketMatches) {
    const Case c = GetParam();
    const std::string path = tavrinel::testing::fixture_path(std::string("mp4/") + c.file);
    const Buf file = read_file(path);
    IsoBmffDemuxer tracks_reader;
    EXPECT_TRUE(tracks_reader.push_bytes(file).ok());
    const auto ours = read_packets_any_chunking(file, c.encrypted ? std::optional(kKey) : std::nullopt);
    const auto theirs = probe(path, c.encrypted);

    // ffprobe's order interleaves the tracks; ours may not: compare stream by stream.
    for (std::size_t index = 0; index < tracks_reader.tracks().size(); ++index) {
        SCOPED_TRACE(::testing::Message() << c.file << " stream " << index);
        const std::uint32_t stream_id = tracks_reader.tracks()[index].stream_id;
        std::vector<MediaPacket> mine;
        for (const MediaPacket& p : ours) {
            if (p.stream_id == stream_id) mine.push_back(p);
        }
        std::vector<Probed> reference;
        for (const Probed& p : theirs) {
            if (p.stream == static_cast<int>(index)) reference.push_back(p);
        }
        if (c.lost.stream == static_cast<int>(index)) {
            ASSERT_LT(c.lost.packet, reference.size());
            reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(c.lost.packet));
        }
        ASSERT_EQ(mine.size(), reference.size());
        ASSERT_FALSE(mine.empty());
        for (std::size_t i = 0; i < mine.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "packet " << i << " " << ::testing::PrintToString(mine[i]));
            EXPECT_EQ(mine[i].pts, reference[i].pts);
            EXPECT_EQ(mine[i].dts, reference[i].dts);
            EXPECT_EQ(mine[i].keyframe, reference[i].keyframe);
            EXPECT_EQ(mine[i].discard, reference[i].discard);
            EXPECT_EQ(bytes_of(mine[i]).size(), reference[i].size);
            EXPECT_EQ(hash_of(bytes_of(mine[i])), reference[i].hash);
            // ffmpeg guesses the durations of fragment samples; their decode times tell.
            if (!c.fragmented) {
                EXPECT_EQ(mine[i].duration, reference[i].duration);
            } else if (i + 1 < mine.size()) {
                EXPECT_EQ(mine[i].dts + mine[i].duration, reference[i + 1].dts);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Mp4ReaderAgainstFfprobe,
    ::testing::Values(Case{"h264_aac.mp4", false, false}, Case{"hevc_opus_faststart.mp4", false, false},
                      Case{"av1.mp4", false, false}, Case{"vp9.mp4", false, false},
                      Case{"h264_frag.mp4", false, true}, Case{"hevc_frag.mp4", false, true},
                      Case{"av1_opus_frag.mp4", false, true}, Case{"vp9_aac_frag.mp4", false, true},
                      Case{"h264_aac_cenc.mp4", true, false}, Case{"h264_bframes_aac.mp4", false, false},
                      Case{"h264_bframes_aac_frag_base_offset.mp4", false, true},
                      Case{"h264_bframes_aac_chunk_in_moov.mp4", false, false, Lost{0, 2}}),
    [](const auto& param_info) {
        std::string name = param_info.param.file;
        for (char& ch : name) {
            if (ch == '.') ch = '_';
        }
        return name;
    });

}  // namespace
}  // namespace tavrinel::container::isobmff

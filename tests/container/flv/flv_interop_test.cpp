// ffmpeg's FLV files read as ffprobe reads them, and FLV we write read back by ffprobe and decoded
// by ffmpeg without complaint.

#include <gtest/gtest.h>

#include "container/flv/flv_demuxer.hpp"
#include "container/flv/flv_muxer.hpp"
#include "support/ffprobe.hpp"
#include "support/ffprobe_streams.hpp"
#include "support/framing_test_support.hpp"
#include "support/fixtures.hpp"

namespace tavrinel::container::flv {
namespace {

using namespace tavrinel::testing;

// Both tests loop over these names, and the first one takes the expected audio codec from the
// name. A fixture added here needs "aac" in its name exactly when its audio is AAC, and must hold
// one H.264 and one audio stream.
const char* const kFixtures[] = {"h264_aac.flv", "h264_mp3.flv"};

std::filesystem::path flv_fixture(const std::string& name) {
    return tavrinel::testing::fixture_path("flv/" + name);
}

// Our stream id for each of ffprobe's stream indexes.
std::vector<std::uint32_t> our_ids(const std::filesystem::path& file) {
    // Entry i comes from the i-th stream ffprobe lists, so the comparison holds whichever of audio
    // and video a file puts first.
    std::vector<std::uint32_t> ids;
    for (const ProbedStream& stream : probe_streams(file)) {
        ids.push_back(stream.codec_type == "video" ? kVideoStreamId : kAudioStreamId);
    }
    return ids;
}

// The codec bytes in front of a payload in its tag's data.
std::size_t prefix_size(const MediaPacket& packet, Codec audio_codec) {
    // Video has a frame type and codec byte, a packet type byte and three bytes of composition
    // time. AAC has a sound format byte and a packet type byte, and MP3 the format byte alone.
    if (packet.stream_id == kVideoStreamId) return 5;
    return audio_codec == Codec::Aac ? 2 : 1;
}

// Same packets in the same order: stream, times (both in milliseconds), keyframe flag and size.
void expect_same_packets(const std::vector<MediaPacket>& ours,
                         const std::vector<ProbedPacket>& probed,
                         const std::vector<std::uint32_t>& ids) {
    // A failed ASSERT returns from this helper only and the calling test runs on, so callers can't
    // assume equal counts afterwards.
    ASSERT_EQ(ours.size(), probed.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "packet " << i);
        // Guards the lookup into ids. A negative index also fails here, because the cast turns it
        // into a huge value.
        ASSERT_LT(static_cast<std::size_t>(probed[i].stream_index), ids.size());
        EXPECT_EQ(ours[i].stream_id, ids[static_cast<std::size_t>(probed[i].stream_index)]);
        EXPECT_EQ(ours[i].pts, probed[i].pts);
        EXPECT_EQ(ours[i].dts, probed[i].dts);
        EXPECT_EQ(ours[i].keyframe, probed[i].keyframe());
        EXPECT_EQ(ours[i].payload.size(), probed[i].size);
    }
}

TEST(FlvInterop, ReadsFfmpegFilesAsFfprobeDoes) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const auto bytes = read_fixture(std::string("flv/") + name);
        const auto ours = read_all_chunkings<FlvDemuxer>(bytes);
        const auto probed = probe_packets(flv_fixture(name));
        expect_same_packets(ours.packets, probed, our_ids(flv_fixture(name)));

        // Video is expected first in our list, whatever order ffprobe reports for the file.
        ASSERT_EQ(ours.streams.size(), 2u);
        const StreamInfo& video = ours.streams[0];
        const StreamInfo& audio = ours.streams[1];
        EXPECT_EQ(video.codec, Codec::H264);
        ASSERT_FALSE(video.codec_config.empty());
        EXPECT_EQ(video.codec_config[0], 1);  // avcC version
        const bool aac = std::string(name).find("aac") != std::string::npos;
        EXPECT_EQ(audio.codec, aac ? Codec::Aac : Codec::Mp3);
        if (aac) {
            ASSERT_GE(audio.codec_config.size(), 2u);
            // The top five bits of the first byte are the audio object type: 0x12 >> 3 gives 2.
            EXPECT_EQ(audio.codec_config[0] >> 3, 2);  // AudioSpecificConfig of AAC LC
        } else {
            EXPECT_TRUE(audio.codec_config.empty());
        }

        // ffprobe's position is the tag's: the payload is the tag data after its codec bytes.
        for (std::size_t i = 0; i < ours.packets.size() && i < probed.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "packet " << i);
            // The position is optional and is dereferenced next, so a packet without one has to
            // end the test here.
            ASSERT_TRUE(probed[i].pos);
            // The 11 is the size of the tag header. A video tag at position 13, just behind the
            // file header and the first PreviousTagSize, has its payload at 13 + 11 + 5 = 29.
            const auto at = static_cast<std::size_t>(*probed[i].pos) + 11 +
                            prefix_size(ours.packets[i], audio.codec);
            // The three-iterator std::equal below knows no end for its second range, so the tag's
            // end is checked against the file first.
            ASSERT_LE(at + probed[i].size, bytes.size());
            const auto payload = ours.packets[i].payload.span();
            EXPECT_TRUE(std::equal(payload.begin(), payload.end(),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at)));
        }
    }
}

TEST(FlvInterop, FfprobeReadsOurFilesWithOurTimesAndKeyframes) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const auto ours = read_in_chunks<FlvDemuxer>(read_fixture(std::string("flv/") + name),
                                                     kWhole);
        ASSERT_EQ(ours.streams.size(), 2u);
        FlvMuxer muxer;
        // The demuxer's stream records go in unchanged, so the configurations it extracted are the
        // ones the muxer must write back as sequence headers.
        for (const StreamInfo& s : ours.streams) ASSERT_TRUE(muxer.add_track(s));
        std::vector<std::uint8_t> file;
        muxer.write_header(true, true, file);
        for (const MediaPacket& p : ours.packets) ASSERT_TRUE(muxer.push_packet(p, file));

        const TempDir dir;
        const auto path = dir.write("ours.flv", file);
        // The ids are probed from the written file and not from the fixture, since ffprobe numbers
        // the streams of each file separately.
        expect_same_packets(ours.packets, probe_packets(path), our_ids(path));
        // Matching times and sizes say little about the codec configuration; decoding depends on
        // it, so this covers what the packet comparison can't.
        EXPECT_EQ(ffmpeg_decode_messages(path), "");
    }
}

}  // namespace
}  // namespace tavrinel::container::flv

// ffmpeg's MP3 files, one per MPEG version and two that begin with the encoder's Info or Xing
// frame, read as ffprobe reads them: the tag frame is no packet, and the first audio frame is at 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "container/mpeg_audio/mp3_demuxer.hpp"
#include "support/audio_frames_interop.hpp"
#include "support/ffprobe.hpp"

namespace tavrinel::container::mpeg_audio {
namespace {

TEST(Mp3Interop, ReadsFfmpegMp3AsFfprobeDoes) {
    for (const char* file :
         {"mpeg1_mono_44100_id3.mp3", "mpeg2_mono_22050.mp3", "mpeg25_mono_8000.mp3",
          "mpeg1_stereo_44100_info.mp3", "mpeg2_mono_22050_xing_id3.mp3"}) {
        SCOPED_TRACE(file);
        // Our packets are whole frames, as ffprobe's are.
        testing::expect_frames_as_ffprobe_reads_them<Mp3Demuxer>(std::string("mp3/") + file, 0);
    }
}

// A first frame that names a tag is passed over where ffprobe passes it over, and is a packet
// where ffprobe keeps it: a tag that declares no frame or byte count, or that sits elsewhere than
// its header places it, leaves the frame audio.
TEST(Mp3Interop, TakesAFirstFrameForATagWhereFfprobeDoes) {
    const auto audio = testing::read_fixture("mp3/mpeg2_mono_22050.mp3");  // MPEG-2 mono
    const auto header = read_layer3_header(audio);
    ASSERT_TRUE(header);
    struct Case {
        const char* name;
        const char* tag;
        std::size_t offset;  // the side information ends at 13; VBRI is at 36
    };
    const Case cases[] = {
        {"Xing with a frame count", "58 69 6E 67 00 00 00 01 00 00 00 09", 13},
        {"Info with a byte count", "49 6E 66 6F 00 00 00 02 00 00 04 00", 13},
        {"Xing without counts", "58 69 6E 67 00 00 00 00", 13},
        {"Xing counting 0 frames", "58 69 6E 67 00 00 00 01 00 00 00 00", 13},
        {"Xing at the stereo place", "58 69 6E 67 00 00 00 01 00 00 00 09", 21},
        {"VBRI with a frame count", "56 42 52 49 00 01 00 00 00 00 00 00 00 00 00 00 00 09", 36},
        {"VBRI without counts", "56 42 52 49 00 01 00 00 00 00 00 00 00 00 00 00 00 00", 36},
    };
    const testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> file(header->frame_length, 0);
        std::copy_n(audio.begin(), 4, file.begin());
        const auto tag = testing::hex_bytes(c.tag);
        std::copy(tag.begin(), tag.end(), file.begin() + static_cast<std::ptrdiff_t>(c.offset));
        file.insert(file.end(), audio.begin(), audio.end());

        const auto probed = testing::probe_packets(dir.write("tagged.mp3", file));
        const auto ours = testing::read_all_chunkings<Mp3Demuxer>(file);
        ASSERT_EQ(ours.packets.size(), probed.size());
        for (std::size_t i = 0; i < probed.size(); ++i) {
            const auto payload = ours.packets[i].payload.span();
            ASSERT_TRUE(probed[i].pos);
            ASSERT_EQ(payload.size(), probed[i].size);
            EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.begin() + *probed[i].pos)) << i;
        }
    }
}

}  // namespace
}  // namespace tavrinel::container::mpeg_audio

// ffmpeg's MP3 files, one per MPEG version and two that begin with the encoder's Info or Xing
// frame, read as ffprobe reads them: the tag frame is no packet, and the first audio frame is at 0.

#include <gtest/gtest.h>

#include <string>

#include "container/mpeg_audio/mp3_demuxer.hpp"
#include "support/audio_frames_interop.hpp"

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

}  // namespace
}  // namespace tavrinel::container::mpeg_audio

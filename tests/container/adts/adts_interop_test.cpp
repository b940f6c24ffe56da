// ffmpeg's ADTS read as ffprobe reads it.

#include <gtest/gtest.h>

#include "container/adts/adts_demuxer.hpp"
#include "support/audio_frames_interop.hpp"

namespace tavrinel::container::adts {
namespace {

TEST(AdtsInterop, ReadsFfmpegAdtsAsFfprobeDoes) {
    // Our payloads leave out the 7-byte ADTS header.
    testing::expect_frames_as_ffprobe_reads_them<AdtsDemuxer>("adts/aac_lc_48000_stereo.adts", 7);
}

}  // namespace
}  // namespace tavrinel::container::adts

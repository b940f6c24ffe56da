// Opus packet durations from the TOC byte and frame count.

#include "container/ogg/opus_packet_duration.hpp"

#include <gtest/gtest.h>

#include "support/oggwav_test_support.hpp"

namespace tavrinel::container::ogg {
namespace {

using tavrinel::testing::oggwav::hex_bytes;

TEST(OpusPacketDuration, FrameSizeTimesFrameCount) {
    struct Case {
        const char* name;
        const char* packet;
        std::int64_t duration;
    };
    // Durations are in 48 kHz samples, so 20 ms is 960. The top five bits of the first byte choose
    // the frame size and the low two the code. Code 3 takes its frame count from the low six bits
    // of the second byte: C2 gives 2 frames, or 1920. In the last case 4F is code 3 with 20 ms
    // frames and 70 gives 48 of them: 48 * 960 = 46080, with no upper cap. A missing length or
    // count byte gives 0.
    const Case cases[] = {
        {"empty packet", "", 0},
        {"SILK 10 ms, code 0", "00 AA", 480},
        {"SILK 60 ms, code 0", "18 AA", 2880},
        {"SILK 40 ms, code 0", "10", 1920},
        {"hybrid 10 ms", "60 AA", 480},
        {"hybrid 20 ms", "68 AA", 960},
        {"CELT 2.5 ms", "80 AA", 120},
        {"CELT 20 ms", "F8 AA", 960},
        {"code 1: two frames", "F9 AA AA", 1920},
        {"code 2: two frames", "FA 01 AA AA", 1920},
        {"code 2 with an empty first frame: still two", "FA 00 AA", 1920},
        {"code 2 without its length byte", "FA", 0},
        {"code 3 CBR, three 20 ms frames", "FB 03 AA AA AA", 2880},
        {"code 3 VBR, three frames, two empty", "FB 83 00 00 AA", 2880},
        {"code 3 VBR with padding flag", "FB C2 01 05 AA AA", 1920},
        {"code 3 with M = 0", "FB 00", 0},
        {"code 3 without its count byte", "FB", 0},
        {"\"Op\" read as a TOC: 48 SILK 20 ms frames", "4F 70", 46080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(opus_packet_duration(hex_bytes(c.packet)), c.duration);
    }
}

}  // namespace
}  // namespace tavrinel::container::ogg

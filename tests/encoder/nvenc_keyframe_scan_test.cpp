// The keyframe scan over encoded bytes: IDR slices behind 4-byte start codes for H.264 and HEVC,
// a sequence header OBU for AV1, nothing for other codecs.

#include "encoder/nvenc/nvenc_keyframe_scan.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tavrinel::encoder::nvenc {
namespace {

// Runs a table of short byte strings through nvenc_scan_keyframe and compares each answer with the
// flag its row states. The H.264 and HEVC rows vary the start code and the NAL header behind it;
// the AV1 rows vary OBU headers and size fields, so that the walk either reaches a sequence header
// or has to end before one. Rows share nothing, and the name serves only to tell in a failure
// message which row broke.
struct ScanCase {
    const char* name;
    Codec codec;
    std::vector<std::uint8_t> bytes;
    bool keyframe;
};

TEST(NvencScanKeyframe, FindsIdrSlicesAndSequenceHeaders) {
    // H.264 keeps the NAL type in the low five bits, so 0x65 and 0x25 are both type 5 and 0x41 is
    // type 1. HEVC keeps it in the six bits above the lowest: 0x26 gives 19, 0x28 gives 20 and
    // 0x2A gives 21.
    const ScanCase cases[] = {
        {"H.264 IDR slice", Codec::H264, {0, 0, 0, 1, 0x65, 0x88}, true},
        {"H.264 IDR after SPS and PPS", Codec::H264, {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1, 0x25, 0xB8}, true},
        {"H.264 IDR header as the last byte", Codec::H264, {0x09, 0, 0, 0, 1, 0x65}, true},
        {"H.264 non-IDR slice", Codec::H264, {0, 0, 0, 1, 0x41, 0x9A}, false},
        {"H.264 IDR behind a 3-byte start code only", Codec::H264, {0, 0, 1, 0x65, 0x88}, false},
        {"H.264 start code without its NAL header", Codec::H264, {0, 0, 0, 1}, false},
        {"H.264 empty", Codec::H264, {}, false},
        {"HEVC IDR_W_RADL", Codec::Hevc, {0, 0, 0, 1, 0x26, 0x01, 0xAF}, true},
        {"HEVC IDR_N_LP", Codec::Hevc, {0, 0, 0, 1, 0x28, 0x01, 0xAF}, true},
        {"HEVC CRA is no IDR", Codec::Hevc, {0, 0, 0, 1, 0x2A, 0x01, 0xAF}, false},
        {"HEVC trailing picture", Codec::Hevc, {0, 0, 0, 1, 0x02, 0x01, 0xD0}, false},
        {"HEVC IDR behind a 3-byte start code only", Codec::Hevc, {0, 0, 1, 0x26, 0x01}, false},
        // OBU headers: type << 3 | has_size (0x02), extension flag 0x04.
        {"AV1 temporal delimiter, sequence header", Codec::Av1, {0x12, 0x00, 0x0A, 0x02, 0xAA, 0xBB}, true},
        {"AV1 sequence header after an OBU with an extension byte", Codec::Av1, {0x36, 0x00, 0x01, 0xCC, 0x0A, 0x00}, true},
        {"AV1 frame without a sequence header", Codec::Av1, {0x12, 0x00, 0x32, 0x01, 0x10}, false},
        {"AV1 two-byte size jumped over", Codec::Av1, {0x32, 0x81, 0x00, 0x0A, 0x00}, false},
        {"AV1 OBU without a size field ends the walk", Codec::Av1, {0x10, 0x0A, 0x00}, false},
        {"AV1 forbidden bit", Codec::Av1, {0x8A, 0x00}, false},
        {"AV1 size running past the data", Codec::Av1, {0x32, 0x05, 0x00, 0x0A, 0x00}, false},
        {"AV1 size cut short", Codec::Av1, {0x0A, 0x80}, false},
        {"AV1 size longer than 8 bytes", Codec::Av1, {0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, false},
        {"VP9 never", Codec::Vp9, {0, 0, 0, 1, 0x65}, false},
    };
    for (const ScanCase& c : cases) {
        // In the two-byte size row, 0x81 0x00 is a LEB128 size of 1, so 0x0A is payload. A scan
        // that took one byte for the size would land on that 0x0A and answer true.
        EXPECT_EQ(nvenc_scan_keyframe(c.codec, c.bytes), c.keyframe) << c.name;
    }
}

}  // namespace
}  // namespace tavrinel::encoder::nvenc

// AV1: the av1C record from the first sequence header of an OBU stream.

#include "codec/av1.hpp"

#include <gtest/gtest.h>

#include "codec/bitstream_test_support.hpp"

namespace tavrinel::codec {
namespace {

using testing::fixture;
using testing::hex;
using testing::hex_bytes;

// Streams from libaom and rav1e in several profiles, bit depths and chroma formats, against the
// av1C that ffmpeg's MP4 muxer stores for each.
TEST(Av1Fixture, MatchesTheAv1cOfAnMp4MadeFromTheSameStream) {
    for (const char* name :
         {"av1_libaom", "av1_rav1e", "av1_libaom_444_10bit", "av1_libaom_422_10bit",
          "av1_libaom_420_12bit", "av1_libaom_gray", "av1_libaom_decoder_model"}) {
        SCOPED_TRACE(name);
        const auto record = av1_find_sequence_header(fixture(std::string(name) + ".obu"));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(hex(*record), hex(fixture(std::string(name) + ".av1C")));
    }
}

TEST(Av1SequenceHeader, WalksSizedObusToTheFirstSequenceHeader) {
    struct Case {
        const char* name;
        const char* obus;
        const char* record;  // nullptr: none
    };
    const Case cases[] = {
        // A header too short to read keeps every field of the record at 0.
        {"after a temporal delimiter", "12 00 0A 03 AA BB CC", "81 00 00 00 0A 03 AA BB CC"},
        {"extension headers", "16 00 00 0E 00 03 AA BB CC", "81 00 00 00 0E 00 03 AA BB CC"},
        {"8-byte size", "0A 83 80 80 80 80 80 80 00 AA BB CC",
         "81 00 00 00 0A 83 80 80 80 80 80 80 00 AA BB CC"},
        {"first of two", "0A 01 AA 0A 01 BB", "81 00 00 00 0A 01 AA"},
        {"9-byte size", "0A 83 80 80 80 80 80 80 80 00 AA BB CC", nullptr},
        {"no size field", "12 00 08 AA", nullptr},
        {"forbidden bit", "8A 01 AA", nullptr},
        {"runs past the end", "12 00 0A 05 AA", nullptr},
        {"huge size", "0A FF FF FF FF FF FF FF 7F AA", nullptr},
        {"size cut short", "0A 80", nullptr},
        {"extension byte missing", "0E", nullptr},
        {"no sequence header", "12 00 32 02 AA BB", nullptr},
        {"empty", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = av1_find_sequence_header(hex_bytes(c.obus));
        ASSERT_EQ(record.has_value(), c.record != nullptr);
        if (record) {
            EXPECT_EQ(hex(*record), hex(hex_bytes(c.record)));
        }
    }
}

}  // namespace
}  // namespace tavrinel::codec

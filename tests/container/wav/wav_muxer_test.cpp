// The WAV writer: the file it hands out at finish.

#include "container/wav/wav_muxer.hpp"

#include <gtest/gtest.h>

#include "container/wav/wav_parse.hpp"
#include "support/oggwav_test_support.hpp"
#include "support/unreadable_bytes.hpp"

namespace tavrinel::container::wav {
namespace {

using tavrinel::testing::oggwav::hex;
using tavrinel::testing::oggwav::hex_bytes;
using tavrinel::testing::oggwav::to_vector;

TEST(WavMuxer, WritesTheHeaderTheFormatAndDataCallFor) {
    struct Case {
        const char* name;
        WavFormat format;
        const char* data;
        const char* file;
    };
    // The header is 44 bytes and its numbers are little-endian. The RIFF size counts the pad byte
    // but the data size does not: 3 bytes of data give 36 + 3 + 1 = 40 (0x28) in the first and 3
    // in the second. The byte rate is sample rate times block align, so 48000 * 4 = 192000 is
    // stored as 00 EE 02 00, and 24-bit mono gives 44100 * 3 = 132300.
    const Case cases[] = {
        {"16-bit stereo, 4 bytes",
         {48000, 2, 16, false},
         "01 02 03 04",
         "52 49 46 46 28 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 80 BB 00 00 "
         "00 EE 02 00 04 00 10 00 64 61 74 61 04 00 00 00 01 02 03 04"},
        {"odd data: a pad byte follows",
         {48000, 2, 16, false},
         "01 02 03",
         "52 49 46 46 28 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 80 BB 00 00 "
         "00 EE 02 00 04 00 10 00 64 61 74 61 03 00 00 00 01 02 03 00"},
        {"no data",
         {48000, 2, 16, false},
         "",
         "52 49 46 46 24 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 02 00 80 BB 00 00 "
         "00 EE 02 00 04 00 10 00 64 61 74 61 00 00 00 00"},
        {"32-bit float stereo: tag 3, fmt still 16 bytes",
         {48000, 2, 32, true},
         "",
         "52 49 46 46 24 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 03 00 02 00 80 BB 00 00 "
         "00 DC 05 00 08 00 20 00 64 61 74 61 00 00 00 00"},
        {"24-bit mono",
         {44100, 1, 24, false},
         "",
         "52 49 46 46 24 00 00 00 57 41 56 45 66 6D 74 20 10 00 00 00 01 00 01 00 44 AC 00 00 "
         "CC 04 02 00 03 00 18 00 64 61 74 61 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavMuxer muxer(c.format);
        // The cases without data push an empty packet, which must be accepted and leave the data
        // size at 0.
        ASSERT_TRUE(muxer.push_packet(hex_bytes(c.data)).ok());
        EXPECT_FALSE(muxer.spent());
        EXPECT_EQ(hex(muxer.finish()), c.file);
        EXPECT_TRUE(muxer.spent());
    }
}

TEST(WavMuxer, ParsesBackToItsFormatAndEveryByteInPushOrder) {
    // A block is 4 bytes in both formats, and the pieces below do not line up with it, so pushes
    // are not required to hold whole frames.
    for (const WavFormat format : {WavFormat{48000, 2, 16, false}, WavFormat{44100, 1, 32, true}}) {
        WavMuxer muxer(format);
        std::vector<std::uint8_t> all;
        for (std::uint8_t i = 0; i < 5; ++i) {
            // The pieces are 1, 4, 7, 10 and 13 bytes long, each filled with its own index, so a
            // change of order is visible. Their total of 35 is odd, so the file also gets a pad
            // byte, which must not come back as data.
            const std::vector<std::uint8_t> piece(i * 3u + 1, i);
            ASSERT_TRUE(muxer.push_packet(piece).ok());
            all.insert(all.end(), piece.begin(), piece.end());
        }
        const Bytes file = muxer.finish();
        const auto parsed = parse_wav(file);
        ASSERT_TRUE(parsed.ok()) << parsed.error().message();
        EXPECT_EQ(parsed->format, format);
        EXPECT_EQ(to_vector(parsed->data.span()), all);
    }
}

// The data that can be gathered stops where the RIFF size field, 36 + data + pad byte, would
// outgrow 32 bits; a push past it is refused whole, and the file holds what came before it.
TEST(WavMuxer, DataFitsOnlyWhileEverySizeFieldDoes) {
    EXPECT_EQ(36 + kMaxDataBytes, 0xFFFFFFFEull);  // even, so no pad byte: the largest RIFF size
    struct Case {
        std::uint64_t gathered;
        std::uint64_t adding;
        bool fits;
    };
    // The last case guards against wrap-around: 1 + (2^64 - 1) is 0 in 64 bits, so a check that
    // simply compared the sum with the limit would accept it.
    const Case cases[] = {
        {0, kMaxDataBytes, true},       {0, kMaxDataBytes + 1, false},
        {kMaxDataBytes - 10, 10, true}, {kMaxDataBytes - 10, 11, false},
        {kMaxDataBytes, 0, true},       {kMaxDataBytes, 1, false},
        {1, ~std::uint64_t{0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gathered << " + " << c.adding);
        EXPECT_EQ(data_fits(c.gathered, c.adding), c.fits);
    }

    WavMuxer muxer(WavFormat{48000, 2, 16, false});
    const std::vector<std::uint8_t> gathered = {1, 2, 3};
    ASSERT_TRUE(muxer.push_packet(gathered).ok());
    // Three bytes are already gathered, so this length of kMaxDataBytes - 2 takes the total
    // exactly one byte past the limit.
    const tavrinel::testing::UnreadableBytes past(static_cast<std::size_t>(kMaxDataBytes - gathered.size() + 1));
    ASSERT_TRUE(past.ok());
    const auto refused = muxer.push_packet(past.span());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), WavError::Kind::DataTooLarge);
    // A refused push must not spend the muxer: finish still has to produce a file that parses,
    // with none of the refused bytes in it.
    const auto parsed = parse_wav(muxer.finish());
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    EXPECT_EQ(to_vector(parsed->data.span()), gathered);
}

}  // namespace
}  // namespace tavrinel::container::wav

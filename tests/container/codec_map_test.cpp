// The fixed maps from Codec to the MP4 codec kinds and WebM codec identifiers, and back.

#include "container/codec_map.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavrinel::container {
namespace {

// One codec and its name in each container; nullopt means that the map has no counterpart there
// and must say so.
struct CodecRow {
    Codec codec;
    std::optional<Mp4CodecKind> mp4;
    std::optional<std::string_view> webm;
};

// Every codec value, in order.
const CodecRow kRows[] = {
    {Codec::H264, Mp4CodecKind::Avc, std::nullopt},
    {Codec::Hevc, Mp4CodecKind::Hevc, std::nullopt},
    {Codec::Av1, Mp4CodecKind::Av1, "V_AV1"},
    {Codec::Vp9, Mp4CodecKind::Vp9, "V_VP9"},
    {Codec::Aac, Mp4CodecKind::Aac, "A_AAC"},
    {Codec::Opus, Mp4CodecKind::Opus, "A_OPUS"},
    {Codec::Mp3, std::nullopt, std::nullopt},
    {Codec::Vorbis, std::nullopt, "A_VORBIS"},
    {Codec::WebVtt, std::nullopt, std::nullopt},
    {Codec::Tx3g, std::nullopt, std::nullopt},
    {Codec::RawVideo, std::nullopt, std::nullopt},
    {Codec::RawAudio, std::nullopt, std::nullopt},
    {Codec::Vp8, std::nullopt, "V_VP8"},
    {Codec::ProRes422Proxy, std::nullopt, std::nullopt},
    {Codec::ProRes422Lt, std::nullopt, std::nullopt},
    {Codec::ProRes422, std::nullopt, std::nullopt},
    {Codec::ProRes422Hq, std::nullopt, std::nullopt},
    {Codec::ProRes4444, std::nullopt, std::nullopt},
    {Codec::ProRes4444Xq, std::nullopt, std::nullopt},
};

TEST(CodecMap, Mp4KindsOnlyForCodecsWithASampleEntryAndBack) {
    // Stops the build when a codec is added without a row here, so the loops over the table cannot
    // silently skip it. It compares only the counts, so a duplicated row beside a missing one
    // would pass.
    static_assert(std::size(kRows) == kCodecCount);
    for (const auto& row : kRows) {
        SCOPED_TRACE(codec_name(row.codec));
        EXPECT_EQ(mp4_codec_kind(row.codec), row.mp4);
        // The way back is checked only where a kind exists. Since each kind must return to its own
        // codec, two codecs cannot share one.
        if (row.mp4) {
            EXPECT_EQ(codec_of(*row.mp4), row.codec);
        }
    }
    for (const auto kind :
         {Mp4CodecKind::Avc, Mp4CodecKind::Hevc, Mp4CodecKind::Av1, Mp4CodecKind::Vp9}) {
        EXPECT_EQ(stream_kind_of(kind), StreamKind::Video);
    }
    EXPECT_EQ(stream_kind_of(Mp4CodecKind::Aac), StreamKind::Audio);
    EXPECT_EQ(stream_kind_of(Mp4CodecKind::Opus), StreamKind::Audio);
}

TEST(CodecMap, WebmIdentifiersAndBack) {
    for (const auto& row : kRows) {
        SCOPED_TRACE(codec_name(row.codec));
        EXPECT_EQ(webm_codec_id(row.codec), row.webm);
        if (row.webm) {
            EXPECT_EQ(codec_from_webm_codec_id(*row.webm), row.codec);
        }
    }
}

TEST(CodecMap, WebmIdentifierMatching) {
    struct Case {
        std::string id;
        std::optional<Codec> codec;
    };
    // The embedded NUL row passes its length explicitly: built from the bare literal, the string
    // would end at the NUL, equal V_VP8 and match. The trailing space in another row likewise
    // checks that identifiers are not trimmed.
    const Case cases[] = {
        {"A_AAC/MPEG4/LC", Codec::Aac},  // 14 bytes, profile-qualified
        {"A_AAC/MPEG2/LC/SBR", Codec::Aac},
        {"A_AA", std::nullopt},
        {"A_OPUS/EXTRA", std::nullopt},  // only AAC matches by prefix
        {"V_VP9 ", std::nullopt},
        {"V_MPEG4/ISO/AVC", std::nullopt},
        {std::string("V_VP8\0", 6), std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(codec_from_webm_codec_id(c.id), c.codec);
    }
}

TEST(CodecMap, RecordCodecValuesOutsideTheEnumerationNameNoCodec) {
    // Codec values run from 0 to kCodecCount - 1 without gaps, and each must convert back to the
    // same number.
    for (std::uint32_t value = 0; value < kCodecCount; ++value) {
        ASSERT_TRUE(codec_from_u32(value).has_value());
        EXPECT_EQ(static_cast<std::uint32_t>(*codec_from_u32(value)), value);
    }
    // kCodecCount is the first value past the end. 256 would turn into 0, a valid codec, if the
    // value were narrowed to eight bits before the range check.
    for (const std::uint32_t value : {kCodecCount, 255u, 256u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(codec_from_u32(value).has_value());
    }
}

}  // namespace
}  // namespace tavrinel::container

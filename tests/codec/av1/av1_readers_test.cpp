// The AV1 readers on syntax written bit by bit: the cases no encoder at hand produces, and the
// edges of each element.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codec/av1/av1_bits.hpp"
#include "codec/av1/av1_frame_header.hpp"
#include "codec/av1/av1_sequence_header.hpp"
#include "codec/av1/obu.hpp"
#include "codec/field_writer.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::codec::av1 {
namespace {

using h264::BitReader;
using h264::H264Error;
using testing::FieldWriter;
using tavrinel::testing::hex_bytes;

Av1SyntaxError refusal(const char* text) { return Av1SyntaxError::unsupported(text); }

TEST(Av1Obu, SplitsAndRefusesHeaders) {
    const struct {
        const char* name;
        const char* hex;
        std::vector<ObuKind> kinds;
        std::vector<std::size_t> sizes;
        // Set when parsing must fail; kinds and sizes are then not looked at, since one bad OBU
        // refuses the whole buffer, good ones before it included.
        std::optional<Av1SyntaxError> error;
    } cases[] = {
        {"empty buffer", "", {}, {}, {}},
        {"temporal delimiter", "12 00", {ObuKind::TemporalDelimiter}, {0}, {}},
        {"reserved type 0 and padding", "02 01 AA 7A 00", {ObuKind::Reserved, ObuKind::Padding}, {1, 0}, {}},
        {"eight-byte size of 0", "0A 80 80 80 80 80 80 80 00", {ObuKind::SequenceHeader}, {0}, {}},
        {"without a size field the OBU takes the rest", "12 00 30 AA BB", {ObuKind::TemporalDelimiter, ObuKind::Frame},
         {0, 2}, {}},
        {"forbidden bit", "92 00", {}, {}, refusal("obu_forbidden_bit != 0")},
        {"extension flag", "16 00 00", {}, {},
         refusal("obu_extension_flag != 0 (temporal/spatial scalability) is not supported")},
        {"nine-byte size", "0A 80 80 80 80 80 80 80 80 00", {}, {},
         refusal("leb128 value exceeds the AV1 spec's own 8-byte cap")},
        {"size field cut short", "0A 80", {}, {}, Av1SyntaxError(H264Error::Truncated)},
        {"payload past the end", "12 00 0A 05 00", {}, {}, Av1SyntaxError(H264Error::Truncated)},
        {"size beyond any buffer", "0A FF FF FF FF FF FF FF 7F", {}, {}, Av1SyntaxError(H264Error::Truncated)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = hex_bytes(c.hex);
        const auto obus = parse_obu_header(bytes);
        if (c.error) {
            ASSERT_FALSE(obus.ok());
            EXPECT_EQ(obus.error(), *c.error) << obus.error().message();
            continue;
        }
        ASSERT_TRUE(obus.ok()) << obus.error().message();
        ASSERT_EQ(obus->size(), c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ((*obus)[i].kind, c.kinds[i]);
            EXPECT_EQ((*obus)[i].payload.size(), c.sizes[i]);
        }
    }
}

TEST(Av1Obu, RefusalsReadAsTheDecoderShowsThem) {
    EXPECT_EQ(refusal("obu_forbidden_bit != 0").message(), "unsupported AV1 syntax: obu_forbidden_bit != 0");
    EXPECT_EQ(Av1SyntaxError(H264Error::Truncated).message(), h264::message(H264Error::Truncated));
}

// With z leading zeros the value is 2^z - 1 plus the z bits after the marker. 011 has one zero and
// a value bit of 1, so 2 - 1 + 1 = 2; with 31 zeros and 31 ones it is 2^32 - 2, the largest value
// accepted.
TEST(Av1Uvlc, ReadsUpTo31LeadingZeros) {
    const struct {
        const char* name;
        FieldWriter bits;
        // Holds 0 for the case without leading zeros, which differs from being empty: an empty
        // value sends the test to the error branch.
        std::optional<std::uint32_t> value;
        std::optional<Av1SyntaxError> error;
    } cases[] = {
        {"no leading zero", FieldWriter().u(1, 1), 0, {}},
        {"one leading zero", FieldWriter().u(0b011, 3), 2, {}},
        {"31 leading zeros read 31 more bits", FieldWriter().u(0, 31).u(1, 1).u(0x7FFFFFFF, 31), 0xFFFFFFFEu, {}},
        {"32 leading zeros", FieldWriter().u(0, 32).u(1, 1), {},
         refusal("uvlc() leading-zero prefix overflow")},
        {"data ends in the prefix", FieldWriter().u(0, 5), {}, Av1SyntaxError(H264Error::Truncated)},
        {"data ends in the value", FieldWriter().u(0, 4).u(1, 1).u(0, 2), {}, Av1SyntaxError(H264Error::Truncated)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The padding doesn't rescue the short cases. Five zeros grow to eight and still lack the
        // marker; four zeros, the marker and two bits leave three bits where four are needed.
        const auto bytes = c.bits.cut();
        // The cut bytes are padded with zeros: read only the bits written.
        BitReader reader(bytes);
        const auto value = read_uvlc(reader);
        if (c.value) {
            ASSERT_TRUE(value.ok()) << value.error().message();
            EXPECT_EQ(*value, *c.value);
        } else {
            ASSERT_FALSE(value.ok());
            EXPECT_EQ(value.error(), *c.error);
        }
    }
}

TEST(Av1Descriptors, SignedAndNonSymmetricValues) {
    // Reads n bits and takes the top one as the sign: 1000000 is 64 and becomes 64 - 128 = -64,
    // 1111111 is 127 and becomes -1. The result is used unchecked, so each call has to supply
    // enough bits.
    const auto su_of = [](std::uint32_t bits, unsigned n) {
        const auto bytes = FieldWriter().u(bits, n).cut();
        BitReader reader(bytes);
        return *read_su(reader, n);
    };
    EXPECT_EQ(su_of(0b1000000, 7), -64);
    EXPECT_EQ(su_of(0b0111111, 7), 63);
    EXPECT_EQ(su_of(0b1111111, 7), -1);
    // ns(5): values 0 to 2 in 2 bits, 3 and 4 in 3 bits.
    const auto ns_of = [](FieldWriter bits, std::uint32_t n) {
        const auto bytes = bits.cut();
        BitReader reader(bytes);
        const auto value = *read_ns(reader, n);
        return std::make_pair(value, reader.position());
    };
    EXPECT_EQ(ns_of(FieldWriter().u(0b10, 2), 5), std::make_pair(2u, std::uint64_t{2}));
    // The first two bits, 3, are not below 8 - 5 = 3, so a third is read: 2 * 3 - 3 + 0 = 3. The
    // next case ends in 1 and gives 4.
    EXPECT_EQ(ns_of(FieldWriter().u(0b110, 3), 5), std::make_pair(3u, std::uint64_t{3}));
    EXPECT_EQ(ns_of(FieldWriter().u(0b111, 3), 5), std::make_pair(4u, std::uint64_t{3}));
    EXPECT_EQ(ns_of(FieldWriter(), 1), std::make_pair(0u, std::uint64_t{0}));
}

// A Main profile 8-bit 4:2:0 sequence header of 64x64 pictures, 64x64 superblocks, 7-bit order
// hints, CDEF and loop restoration, with the variations the cases ask for.
struct SequenceFields {
    bool reduced_still_picture_header = false;
    bool timing_info = false;
    bool equal_picture_interval = false;
    // Set it together with timing_info: its own flag is written only there, while the
    // per-operating-point bit is written by this field alone.
    bool decoder_model_info = false;
    bool decoder_model_for_op = false;
    bool frame_id_numbers = false;
    bool use_128x128_superblock = false;
    bool enable_superres = false;
    bool separate_uv_delta_q = false;
    std::optional<std::array<std::uint8_t, 3>> color_description{};
    unsigned profile = 0;
};

// Writes the elements in syntax order. No element carries a name or a length, so one bit added or
// left out shifts all that follows it; frame_header must be given the same fields, as several of
// them decide what a frame codes.
std::vector<std::uint8_t> sequence_header(const SequenceFields& s) {
    FieldWriter w;
    w.u(s.profile, 3).u(0, 1).u(s.reduced_still_picture_header, 1);
    if (s.reduced_still_picture_header) return w.rbsp();
    w.u(s.timing_info, 1);
    if (s.timing_info) {
        w.u(1001, 32).u(60000, 32).u(s.equal_picture_interval, 1);
        if (s.equal_picture_interval) w.u(0b00101, 5);  // uvlc 3
        w.u(s.decoder_model_info, 1);
        // The last 9 is the length of presentation times less one, so frame_header writes them in
        // 10 bits; change both together.
        if (s.decoder_model_info) w.u(31, 5).u(90000, 32).u(31, 5).u(9, 5);  // 10-bit presentation times
    }
    // The final tier bit is there because level index 8 is above 7; a lower level would have no
    // such bit.
    w.u(0, 1).u(0, 5).u(0, 12).u(8, 5).u(0, 1);  // one operating point, level 4.0, main tier
    if (s.decoder_model_info) w.u(s.decoder_model_for_op, 1);
    // 6 stands for 7-bit sizes and 63 for 64 samples; frame_header relies on the 7 bits when it
    // overrides the size.
    w.u(6, 4).u(6, 4).u(63, 7).u(63, 7).u(s.frame_id_numbers, 1);
    if (s.frame_id_numbers) w.u(0, 4).u(0, 3);
    w.u(s.use_128x128_superblock, 1).u(0b000000, 6).u(1, 1).u(0b00, 2);  // order hints without jnt/mvs
    // Choose flag 0, forced value 0. With the tools forced off no integer_mv bit follows, which is
    // why the parsed value is expected to be kSelectIntegerMv.
    w.u(0, 1).u(0, 1);                                                     // no screen content tools
    w.u(6, 3).u(s.enable_superres, 1).u(1, 1).u(1, 1);
    w.u(0, 1).u(0, 1).u(s.color_description.has_value(), 1);
    if (s.color_description) {
        for (const std::uint8_t v : *s.color_description) w.u(v, 8);
    }
    w.u(0, 1).u(0, 2).u(s.separate_uv_delta_q, 1).u(0, 1);
    return w.rbsp();
}

TEST(Av1SequenceHeaderParse, RefusesWhatTheSessionCannotHold) {
    const struct {
        const char* name;
        SequenceFields fields;
        const char* refusal;
    } cases[] = {
        {"reduced still picture header", {.reduced_still_picture_header = true},
         "reduced_still_picture_header == 1 is not supported this round"},
        {"frame id numbers", {.frame_id_numbers = true}, "frame_id_numbers_present_flag == 1 is not supported this round"},
        {"decoder model for an operating point", {.timing_info = true, .decoder_model_info = true, .decoder_model_for_op = true},
         "decoder_model_present_for_this_op == 1 is not supported this round"},
        {"sRGB with identity matrix is 4:4:4", {.color_description = std::array<std::uint8_t, 3>{1, 13, 0}},
         "BT.709 primaries with sRGB transfer and identity matrix (4:4:4) is not supported (4:2:0 only)"},
        {"High profile", {.profile = 1}, "seq_profile != 0 (Main profile only) is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = Av1SequenceHeader::parse(sequence_header(c.fields));
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), refusal(c.refusal)) << parsed.error().message();
    }
}

TEST(Av1SequenceHeaderParse, KeepsTimingTheFrameHeaderNeeds) {
    const auto plain = Av1SequenceHeader::parse(sequence_header({}));
    ASSERT_TRUE(plain.ok()) << plain.error().message();
    EXPECT_EQ(plain->OrderHintBits, 7u);
    EXPECT_EQ(plain->max_frame_width_minus_1, 63);
    EXPECT_EQ(plain->seq_force_screen_content_tools, 0);
    EXPECT_EQ(plain->seq_force_integer_mv, kSelectIntegerMv);
    EXPECT_FALSE(plain->decoder_model_info_present_flag);

    const auto model = Av1SequenceHeader::parse(
        sequence_header({.timing_info = true, .equal_picture_interval = true, .decoder_model_info = true}));
    ASSERT_TRUE(model.ok()) << model.error().message();
    EXPECT_TRUE(model->decoder_model_info_present_flag);
    EXPECT_TRUE(model->equal_picture_interval);
    EXPECT_EQ(model->frame_presentation_time_length_minus_1, 9);
    // Everything after the timing information lands where it did without it.
    Av1SequenceHeader same = *model;
    // These three are what timing may change. Once they are reset, comparing the whole struct
    // proves the rest equal; a new timing field in the struct would need a reset here as well.
    same.decoder_model_info_present_flag = false;
    same.equal_picture_interval = false;
    same.frame_presentation_time_length_minus_1 = 0;
    EXPECT_EQ(same, *plain);

    // A sequence header cut anywhere is Truncated.
    const auto whole = sequence_header({.timing_info = true, .decoder_model_info = true});
    // Starts at 0, so empty input counts as cut short too, and not as a refusal.
    for (std::size_t size = 0; size + 1 < whole.size(); ++size) {
        const auto cut = Av1SequenceHeader::parse(std::span(whole).first(size));
        ASSERT_FALSE(cut.ok()) << size;
        EXPECT_EQ(cut.error(), Av1SyntaxError(H264Error::Truncated)) << size;
    }
}

TEST(Av1SequenceHeaderParse, FromAnAv1cRecordOrRawObus) {
    auto obu = hex_bytes("0A 00");
    const auto payload = sequence_header({});
    // One byte is enough for the size as long as the payload stays under 128 bytes; this one has
    // 79 bits of syntax. A longer one would need a size of several bytes.
    obu[1] = static_cast<std::uint8_t>(payload.size());
    obu.insert(obu.end(), payload.begin(), payload.end());
    // Four record bytes come ahead of the OBUs. The function has no argument that tells a record
    // from raw OBUs, so it must work that out from the data.
    std::vector<std::uint8_t> av1c = hex_bytes("81 08 0C 00");
    av1c.insert(av1c.end(), obu.begin(), obu.end());
    // A refused sequence header after the good one is passed over: the last good one wins.
    auto refused = obu;
    const auto srgb = sequence_header({.color_description = std::array<std::uint8_t, 3>{1, 13, 0}});
    refused.push_back(0x0A);
    refused.push_back(static_cast<std::uint8_t>(srgb.size()));
    refused.insert(refused.end(), srgb.begin(), srgb.end());

    const auto expected = Av1SequenceHeader::parse(payload);
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(av1_sequence_header_from_config(obu), *expected);
    EXPECT_EQ(av1_sequence_header_from_config(av1c), *expected);
    EXPECT_EQ(av1_sequence_header_from_config(refused), *expected);
    EXPECT_EQ(av1_sequence_header_from_config({}), std::nullopt);
    EXPECT_EQ(av1_sequence_header_from_config(hex_bytes("12 00")), std::nullopt);
    // The top bit rules these bytes out as an OBU, and three bytes are too few for the four-byte
    // start of a record.
    EXPECT_EQ(av1_sequence_header_from_config(hex_bytes("92 00 0A")), std::nullopt);
}

// The in-loop filter syntax of a frame: no loop filter, CDEF strength 0, no loop restoration,
// TX_MODE_SELECT, then reduced_tx_set 0.
void default_filters(FieldWriter& w) {
    // Both luma levels are 0, so no chroma levels follow and the sharpness comes next.
    w.u(0, 6).u(0, 6).u(0, 3).u(0, 1);
    // cdef_bits is 0, which still means one strength set: four and two bits for luma, the same for
    // chroma.
    w.u(0, 2).u(0, 2).u(0, 4).u(0, 2).u(0, 4).u(0, 2);
    w.u(0, 6);
    w.u(1, 1).u(0, 1);
}

// A frame header for sequence_header(seq), then `tile_bytes` bytes of tile data.
struct FrameFields {
    unsigned show_existing_frame = 0;
    unsigned frame_type = 0;
    unsigned show_frame = 1;
    bool frame_size_override = false;
    std::uint32_t width_minus_1 = 63;
    bool use_superres = false;
    unsigned base_q_idx = 100;
    // Writes everything from the loop filter to the end of the header, so a case can cut it short
    // or replace it for a frame that codes less.
    std::function<void(FieldWriter&)> filters = default_filters;
    std::size_t tile_bytes = 4;
};

std::vector<std::uint8_t> frame_header(const SequenceFields& seq, const FrameFields& f) {
    FieldWriter w;
    w.u(f.show_existing_frame, 1).u(f.frame_type, 2).u(f.show_frame, 1);
    if (seq.decoder_model_info && !seq.equal_picture_interval) w.u(0x3FF, 10);  // temporal_point_info
    w.u(0, 1).u(f.frame_size_override, 1).u(0x55, 7);
    if (seq.decoder_model_info) w.u(0, 1);  // buffer_removal_time_present_flag
    if (f.frame_size_override) w.u(f.width_minus_1, 7).u(63, 7);
    if (seq.enable_superres) w.u(f.use_superres, 1);
    // Two elements are absent because of the sequence: allow_intrabc needs screen content tools,
    // and at 64x64 with a single superblock the uniform layout has no tile count bits.
    w.u(0, 1).u(0, 1).u(1, 1);  // render size, disable_frame_end_update_cdf, uniform tiles
    w.u(f.base_q_idx, 8).u(0, 3).u(0, 1).u(0, 1);
    // Not coded at base_q_idx 0; writing it there would push a bit into the lossless case, whose
    // last bit has to be reduced_tx_set.
    if (f.base_q_idx > 0) w.u(0, 1);  // delta_q_present
    f.filters(w);
    auto bytes = w.cut();
    bytes.insert(bytes.end(), f.tile_bytes, 0xA5);
    return bytes;
}

// Uses one set of fields for both headers, so the frame is written to suit the sequence it is read
// with. seq has to be one that Av1SequenceHeader::parse accepts.
Result<Av1FrameHeaderRead, Av1SyntaxError> read(const SequenceFields& seq, const FrameFields& frame) {
    const auto sequence = Av1SequenceHeader::parse(sequence_header(seq));
    EXPECT_TRUE(sequence.ok());
    return read_av1_frame_header(frame_header(seq, frame), *sequence);
}

TEST(Av1FrameHeaderRead, RefusesAllButAShownKeyFrameAtTheSequenceSize) {
    const struct {
        const char* name;
        SequenceFields seq;
        FrameFields frame;
        Av1SyntaxError error;
    } cases[] = {
        {"show_existing_frame", {}, {.show_existing_frame = 1}, refusal("show_existing_frame == 1 is not supported")},
        {"intra-only frame", {}, {.frame_type = 2}, refusal("frame_type != KEY_FRAME is not supported")},
        {"hidden key frame", {}, {.show_frame = 0}, refusal("show_frame == 0 is not supported")},
        {"smaller than the sequence", {}, {.frame_size_override = true, .width_minus_1 = 31},
         refusal("a frame size other than the sequence maximum is not supported")},
        {"superres", {.enable_superres = true}, {.use_superres = true}, refusal("use_superres == 1 is not supported")},
        {"no tile data", {}, {.tile_bytes = 0}, refusal("a frame OBU without tile data")},
        {"cut in the filters", {}, {.filters = [](FieldWriter& w) { w.u(5, 6); }, .tile_bytes = 0},
         Av1SyntaxError(H264Error::Truncated)},
    };
    // Two cases have no tile bytes and fail differently: a complete header with nothing behind it
    // is refused, while one that stops after the first filter level is Truncated. Tile bytes in
    // the second would be read as filter syntax and hide the cut.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = read(c.seq, c.frame);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error) << result.error().message();
    }
    const auto sequence = Av1SequenceHeader::parse(sequence_header({}));
    EXPECT_EQ(read_av1_frame_header({}, *sequence).error(), refusal("an empty frame OBU"));
}

TEST(Av1FrameHeaderRead, ReadsTheTimingFieldsOfADecoderModel) {
    const FrameFields frame{.base_q_idx = 77};
    const auto plain = read({}, frame);
    ASSERT_TRUE(plain.ok()) << plain.error().message();
    // The first model adds eleven bits to the frame header, a ten-bit time and the buffer removal
    // flag; with equal intervals only the flag is left.
    for (const SequenceFields seq : {SequenceFields{.timing_info = true, .decoder_model_info = true},
                                     SequenceFields{.timing_info = true, .equal_picture_interval = true,
                                                    .decoder_model_info = true}}) {
        const auto model = read(seq, frame);
        ASSERT_TRUE(model.ok()) << model.error().message();
        // Only the fields are compared, as the lengths may differ: eleven more bits take this
        // header from 70 to 81 bits, so from 9 to 11 bytes.
        EXPECT_EQ(model->header, plain->header);
    }
    EXPECT_EQ(plain->header.quantization.base_q_idx, 77);
    EXPECT_EQ(plain->header.order_hint, 0x55);
    EXPECT_EQ(plain->header.TxMode, Av1TxMode::Select);
    EXPECT_TRUE(read({}, {.frame_size_override = true}).ok());
}

TEST(Av1FrameHeaderRead, CodedLosslessHasNoFilterSyntax) {
    // Quantizer 0 with no deltas and no segmentation makes the frame lossless, so the filters and
    // the transform mode have no syntax and a single bit completes the header.
    const auto lossless = read({}, {.base_q_idx = 0, .filters = [](FieldWriter& w) { w.u(1, 1); }});
    ASSERT_TRUE(lossless.ok()) << lossless.error().message();
    const Av1FrameHeader& h = lossless->header;
    EXPECT_TRUE(h.CodedLossless);
    EXPECT_EQ(h.TxMode, Av1TxMode::Only4x4);
    EXPECT_TRUE(h.reduced_tx_set);  // the one bit left is reduced_tx_set
    EXPECT_EQ(h.loop_filter, Av1LoopFilter{});
    EXPECT_EQ(h.cdef, Av1Cdef{});
    EXPECT_EQ(h.loop_restoration, Av1LoopRestoration{});
}

TEST(Av1FrameHeaderParams, LoopFilterDeltasAndTheirUpdateMasks) {
    FieldWriter w;
    // The first luma level is not 0, so both chroma levels are coded. Two ones at the end enable
    // the deltas and announce an update.
    w.u(10, 6).u(0, 6).u(3, 6).u(4, 6).u(5, 3).u(1, 1).u(1, 1);
    w.u(0, 1).u(1, 1).u(0b1000000, 7).u(0, 5).u(1, 1).u(0b0000011, 7);  // refs 1 and 7
    w.u(1, 1).u(0b1111111, 7).u(0, 1);                                  // mode 0
    const auto bytes = w.cut();
    BitReader reader(bytes);
    const auto lf = loop_filter_params(reader, false, false);
    ASSERT_TRUE(lf.ok());
    EXPECT_EQ(lf->loop_filter_level, (std::array<std::uint8_t, 4>{10, 0, 3, 4}));
    EXPECT_EQ(lf->loop_filter_sharpness, 5);
    EXPECT_TRUE(lf->loop_filter_delta_update);
    EXPECT_EQ(lf->update_ref_delta, 0b10000010);
    // References without an update keep their defaults; only entries 1 and 7 come from the bits.
    EXPECT_EQ(lf->loop_filter_ref_deltas, (std::array<std::int8_t, 8>{1, -64, 0, 0, -1, 0, -1, 3}));
    EXPECT_EQ(lf->update_mode_delta, 0b01);
    EXPECT_EQ(lf->loop_filter_mode_deltas, (std::array<std::int8_t, 2>{-1, 0}));
    EXPECT_EQ(reader.position(), 6u * 4 + 3 + 2 + 22 + 9);  // levels, sharpness, flags, refs, modes
    // Intra block copy leaves the syntax out, with the default deltas.
    BitReader none(bytes);
    EXPECT_EQ(*loop_filter_params(none, false, true), Av1LoopFilter{});
    EXPECT_EQ(none.position(), 0u);
}

TEST(Av1FrameHeaderParams, CdefBits3ReadsEightStrengthSets) {
    FieldWriter w;
    w.u(2, 2).u(3, 2);
    // The ranges keep the fields apart: luma runs over 0 to 7 and chroma over 15 down to 8, so
    // swapped planes would show. i % 3 never reaches 3, the one code that is remapped.
    for (unsigned i = 0; i < 8; ++i) w.u(i, 4).u(3, 2).u(15 - i, 4).u(i % 3, 2);
    const auto bytes = w.cut();
    BitReader reader(bytes);
    const auto cdef = cdef_params(reader, false, false, true);
    ASSERT_TRUE(cdef.ok());
    EXPECT_EQ(reader.position(), 4u + 8 * 12);
    EXPECT_EQ(cdef->cdef_damping_minus_3, 2);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(cdef->cdef_y_pri_strength[i], i);
        EXPECT_EQ(cdef->cdef_y_sec_strength[i], 4);  // coded 3
        EXPECT_EQ(cdef->cdef_uv_pri_strength[i], 15 - i);
        EXPECT_EQ(cdef->cdef_uv_sec_strength[i], i % 3);
    }
    BitReader disabled(bytes);
    // The same bits are offered, yet with CDEF disabled none of them may reach the result.
    EXPECT_EQ(*cdef_params(disabled, false, false, false), Av1Cdef{});
}

TEST(Av1FrameHeaderParams, LoopRestorationUnitSizes) {
    const struct {
        const char* name;
        FieldWriter bits;
        bool sb128;
        // Luma, then both chroma planes. In the second case the two shift bits add up to 2, so
        // 256, and the uv shift halves it to 128; in the third 128x128 superblocks raise a coded
        // shift of 0 to 1, so 128 and 64.
        std::array<std::uint16_t, 3> sizes;
        bool chroma;
    } cases[] = {
        {"luma only, 64 samples", FieldWriter().u(0b010000, 6).u(0, 1), false, {64, 64, 64}, false},
        {"shift 2 and uv shift", FieldWriter().u(0b011011, 6).u(0b11, 2).u(1, 1), false, {256, 128, 128}, true},
        {"128x128 superblocks start at 128", FieldWriter().u(0b000001, 6).u(0, 1).u(1, 1), true, {128, 64, 64}, true},
        {"none", FieldWriter().u(0, 6), false, {0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = c.bits.cut();
        BitReader reader(bytes);
        const auto lr = lr_params(reader, false, false, true, c.sb128, 1, 1);
        ASSERT_TRUE(lr.ok());
        EXPECT_EQ(lr->LoopRestorationSize, c.sizes);
        EXPECT_EQ(lr->usesChromaLr, c.chroma);
    }
}

}  // namespace
}  // namespace tavrinel::codec::av1

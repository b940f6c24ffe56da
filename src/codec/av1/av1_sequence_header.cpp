/*
 * Reads an AV1 sequence header OBU into the fields the frame header code depends on, and finds
 * such a header inside a decoder configuration. Av1SequenceHeader::parse runs the section readers
 * in bitstream order over one shared BitReader, so each must consume its section exactly,
 * including values nobody keeps. Flags stored by an early section decide which bits later ones
 * read. Features outside the supported subset end parsing with a refusal as soon as their flag is
 * seen, while the configuration lookup drops failed headers and reports no reason.
 */
#include "codec/av1/av1_sequence_header.hpp"

#include "codec/av1/av1_bits.hpp"
#include "codec/av1/obu.hpp"
#include "codec/h264/bit_reader.hpp"
#include "codec/av1/read_macros.hpp"

namespace tavrinel::codec::av1 {

namespace {

using h264::BitReader;

// The first byte of an av1C record: marker 1, version 1; its configOBUs start at byte 4.
constexpr std::uint8_t kAv1cMarkerAndVersion = 0x81;
// parse_obu_header must not see these bytes, as they are record fields and not OBUs.
constexpr std::size_t kAv1cFixedBytes = 4;

constexpr std::uint32_t kPrimariesBt709 = 1;
constexpr std::uint32_t kTransferSrgb = 13;
constexpr std::uint32_t kMatrixIdentity = 0;

Av1SyntaxError refuse_sequence(const char* text) { return Av1SyntaxError::unsupported(text); }

// timing_info and decoder_model_info: only what the frame header needs is kept.
Status<Av1SyntaxError> read_timing_info(BitReader& reader, Av1SequenceHeader& seq) {
    std::uint32_t skipped = 0;
    // Values put in `skipped` are read just to advance the reader to the next field.
    TAV_AV1_READ(skipped, reader.read_bits(32));  // num_units_in_display_tick
    TAV_AV1_READ(skipped, reader.read_bits(32));  // time_scale
    TAV_AV1_READ(seq.equal_picture_interval, reader.read_flag());
    if (seq.equal_picture_interval) {
        // This code has a variable length, so it has to be decoded to find where the next field
        // starts.
        TAV_AV1_READ(skipped, read_uvlc(reader));  // num_ticks_per_picture_minus_1
    }
    TAV_AV1_READ(seq.decoder_model_info_present_flag, reader.read_flag());
    if (seq.decoder_model_info_present_flag) {
        TAV_AV1_READ(skipped, reader.read_bits(5));   // buffer_delay_length_minus_1
        TAV_AV1_READ(skipped, reader.read_bits(32));  // num_units_in_decoding_tick
        TAV_AV1_READ(skipped, reader.read_bits(5));   // buffer_removal_time_length_minus_1
        // Five bits plus one give a length of 1 to 32 bits, the width of the presentation time in
        // frame headers.
        TAV_AV1_READ(seq.frame_presentation_time_length_minus_1, reader.read_bits(5));
    }
    return {};
}

// Keeps nothing, but has to walk all operating points to reach the frame size. It runs after
// read_timing_info, because decoder_model_info_present_flag adds a bit to each point.
Status<Av1SyntaxError> read_operating_points(BitReader& reader, const Av1SequenceHeader& seq) {
    bool initial_display_delay_present = false;
    TAV_AV1_READ(initial_display_delay_present, reader.read_flag());
    std::uint32_t count_minus_1 = 0;
    TAV_AV1_READ(count_minus_1, reader.read_bits(5));
    // The count is stored minus one, so a coded 0 still means one pass and 31 means 32.
    for (std::uint32_t i = 0; i <= count_minus_1; ++i) {
        std::uint32_t skipped = 0;
        TAV_AV1_READ(skipped, reader.read_bits(12));  // operating_point_idc
        std::uint32_t seq_level_idx = 0;
        TAV_AV1_READ(seq_level_idx, reader.read_bits(5));
        // The tier bit is coded only for level indices above 7; lower levels have a single tier.
        if (seq_level_idx > 7) TAV_AV1_READ(skipped, reader.read_bits(1));  // seq_tier
        if (seq.decoder_model_info_present_flag) {
            bool model_for_this_op = false;
            TAV_AV1_READ(model_for_this_op, reader.read_flag());
            // The parameters that would follow have a width given by buffer_delay_length_minus_1,
            // which read_timing_info does not keep.
            if (model_for_this_op) {
                return Err(refuse_sequence("decoder_model_present_for_this_op == 1 is not supported this round"));
            }
        }
        if (initial_display_delay_present) {
            bool delay_for_this_op = false;
            TAV_AV1_READ(delay_for_this_op, reader.read_flag());
            if (delay_for_this_op) TAV_AV1_READ(skipped, reader.read_bits(4));
        }
    }
    return {};
}

// From frame_width_bits_minus_1 to enable_restoration.
Status<Av1SyntaxError> read_frame_and_tools(BitReader& reader, Av1SequenceHeader& seq) {
    // The 4-bit fields give the width of the size fields, 1 to 16 bits, so the sizes fit 16-bit
    // members. A coded 10 means 11 bits, enough for 1919, a width of 1920.
    TAV_AV1_READ(seq.frame_width_bits_minus_1, reader.read_bits(4));
    TAV_AV1_READ(seq.frame_height_bits_minus_1, reader.read_bits(4));
    TAV_AV1_READ(seq.max_frame_width_minus_1, reader.read_bits(seq.frame_width_bits_minus_1 + 1u));
    TAV_AV1_READ(seq.max_frame_height_minus_1, reader.read_bits(seq.frame_height_bits_minus_1 + 1u));
    bool frame_id_numbers_present = false;
    TAV_AV1_READ(frame_id_numbers_present, reader.read_flag());
    if (frame_id_numbers_present) {
        return Err(refuse_sequence("frame_id_numbers_present_flag == 1 is not supported this round"));
    }
    // The list is in bitstream order, one bit per flag; reordering it would assign bits to the
    // wrong tools.
    for (bool* flag : {&seq.use_128x128_superblock, &seq.enable_filter_intra, &seq.enable_intra_edge_filter,
                       &seq.enable_interintra_compound, &seq.enable_masked_compound,
                       &seq.enable_warped_motion, &seq.enable_dual_filter, &seq.enable_order_hint}) {
        TAV_AV1_READ(*flag, reader.read_flag());
    }
    // Both tools need order hints, so without them the bits are absent and the flags stay false.
    if (seq.enable_order_hint) {
        TAV_AV1_READ(seq.enable_jnt_comp, reader.read_flag());
        TAV_AV1_READ(seq.enable_ref_frame_mvs, reader.read_flag());
    }
    bool choose = false;
    TAV_AV1_READ(choose, reader.read_flag());  // seq_choose_screen_content_tools
    if (choose) {
        seq.seq_force_screen_content_tools = kSelectScreenContentTools;
    } else {
        TAV_AV1_READ(seq.seq_force_screen_content_tools, reader.read_bits(1));
    }
    // Stays at kSelectIntegerMv when screen content tools are forced off, as no bit is coded then.
    // The value 2 for a per-frame choice also counts as above 0, so the integer_mv choice is read
    // in that case too.
    seq.seq_force_integer_mv = kSelectIntegerMv;
    if (seq.seq_force_screen_content_tools > 0) {
        TAV_AV1_READ(choose, reader.read_flag());  // seq_choose_integer_mv
        if (!choose) TAV_AV1_READ(seq.seq_force_integer_mv, reader.read_bits(1));
    }
    // The flag was read earlier, but its width comes only here, after the screen content fields.
    // Three bits give 1 to 8; otherwise OrderHintBits stays 0.
    if (seq.enable_order_hint) {
        std::uint32_t bits_minus_1 = 0;
        TAV_AV1_READ(bits_minus_1, reader.read_bits(3));
        seq.OrderHintBits = bits_minus_1 + 1;
    }
    TAV_AV1_READ(seq.enable_superres, reader.read_flag());
    TAV_AV1_READ(seq.enable_cdef, reader.read_flag());
    TAV_AV1_READ(seq.enable_restoration, reader.read_flag());
    return {};
}

// Profile 0 with three planes implies 4:2:0, so the subsampling is not coded and the struct's
// defaults of 1 stand.
Status<Av1SyntaxError> read_color_config(BitReader& reader, Av1SequenceHeader& seq) {
    bool flag = false;
    TAV_AV1_READ(flag, reader.read_flag());
    if (flag) return Err(refuse_sequence("high_bitdepth == 1 (10/12-bit) is not supported (8-bit only)"));
    TAV_AV1_READ(flag, reader.read_flag());
    if (flag) return Err(refuse_sequence("mono_chrome == 1 is not supported (4:2:0 3-plane only)"));
    TAV_AV1_READ(flag, reader.read_flag());  // color_description_present_flag
    if (flag) {
        std::uint32_t primaries = 0, transfer = 0, matrix = 0;
        TAV_AV1_READ(primaries, reader.read_bits(8));
        TAV_AV1_READ(transfer, reader.read_bits(8));
        TAV_AV1_READ(matrix, reader.read_bits(8));
        // This combination implies 4:4:4, which the session's 4:2:0 pictures cannot hold.
        if (primaries == kPrimariesBt709 && transfer == kTransferSrgb && matrix == kMatrixIdentity) {
            // Has to be caught here, since for this combination the stream leaves out color_range
            // and the chroma position read below.
            return Err(refuse_sequence("BT.709 primaries with sRGB transfer and identity matrix (4:4:4) is not "
                              "supported (4:2:0 only)"));
        }
    }
    TAV_AV1_READ(seq.color_range, reader.read_flag());
    std::uint32_t skipped = 0;
    // Present because both chroma directions are subsampled.
    TAV_AV1_READ(skipped, reader.read_bits(2));  // chroma_sample_position
    TAV_AV1_READ(seq.separate_uv_delta_q, reader.read_flag());
    return {};
}

}  // namespace

Result<Av1SequenceHeader, Av1SyntaxError> Av1SequenceHeader::parse(std::span<const std::uint8_t> payload) {
    BitReader reader(payload);
    Av1SequenceHeader seq;
    TAV_AV1_READ(seq.seq_profile, reader.read_bits(3));
    // Other profiles change the layout of the colour section, so this is settled before anything
    // else is read.
    if (seq.seq_profile != 0) return Err(refuse_sequence("seq_profile != 0 (Main profile only) is not supported"));
    bool flag = false;
    TAV_AV1_READ(flag, reader.read_flag());  // still_picture
    // Overwrites still_picture, which is read only for its position; `flag` is reused throughout.
    TAV_AV1_READ(flag, reader.read_flag());
    // The reduced form leaves out the timing and operating point fields that the calls below
    // expect.
    if (flag) return Err(refuse_sequence("reduced_still_picture_header == 1 is not supported this round"));
    TAV_AV1_READ(flag, reader.read_flag());  // timing_info_present_flag
    if (flag) TAV_AV1_CHECK(read_timing_info(reader, seq));
    TAV_AV1_CHECK(read_operating_points(reader, seq));
    TAV_AV1_CHECK(read_frame_and_tools(reader, seq));
    TAV_AV1_CHECK(read_color_config(reader, seq));
    TAV_AV1_READ(flag, reader.read_flag());
    if (flag) {
        return Err(refuse_sequence("film_grain_params_present == 1 is not supported (architecturally excluded — see "
                          "adr/vulkan/0002 Scope decision reason 3)"));
    }
    return seq;
}

std::optional<Av1SequenceHeader> av1_sequence_header_from_config(std::span<const std::uint8_t> config) {
    // An OBU starts with a forbidden bit of 0, while 0x81 has its top bit set, so a bare OBU
    // stream is not mistaken for a record. Input shorter than four bytes is handed on unchanged.
    if (config.size() >= kAv1cFixedBytes && config[0] == kAv1cMarkerAndVersion) {
        config = config.subspan(kAv1cFixedBytes);
    }
    const auto obus = parse_obu_header(config);
    if (!obus) return std::nullopt;
    std::optional<Av1SequenceHeader> kept;
    for (const Obu& obu : *obus) {
        if (obu.kind != ObuKind::SequenceHeader) continue;
        // A header that fails to parse is passed over and leaves an earlier accepted one in place;
        // among accepted ones the last wins.
        auto seq = Av1SequenceHeader::parse(obu.payload);
        if (seq) kept = *seq;
    }
    return kept;
}

}  // namespace tavrinel::codec::av1

/*
 * Builds an av1C record by walking the OBUs to the first sequence header, reading its fields bit
 * by bit and appending that OBU unchanged. The bit-level readers share one BitCursor and must run
 * in bitstream order: operating points, then size and tool flags, then colour, since each begins
 * where the one before stopped. Many fields are read only to move the cursor. Truncation is judged
 * at the end through overrun(), so values read before that test are provisional.
 */
#include "codec/av1.hpp"

#include <array>

#include "codec/av1/obu.hpp"
#include "codec/bit_cursor.hpp"
#include "core/byte_reader.hpp"
#include "codec/record_writer.hpp"

namespace tavrinel::codec {

namespace {

constexpr std::uint8_t kSequenceHeader = 1;

struct Obu {
    std::uint8_t type = 0;
    std::span<const std::uint8_t> whole;  // header, size field and payload
    std::span<const std::uint8_t> payload;
};

// A container's OBUs always carry their size.
std::optional<Obu> read_obu(std::span<const std::uint8_t> obus, ByteReader& cursor) {
    // Taken before the header byte is read, so that the view returned as whole starts at the
    // header and can be copied into the record as it stands.
    const std::size_t start = cursor.offset();
    const auto header = cursor.u8();
    if (!header || (*header & av1::kObuForbiddenBit) != 0 || (*header & av1::kObuHasSizeField) == 0) {
        return std::nullopt;
    }
    const auto payload = av1::read_obu_body(cursor, *header);
    if (!payload) return std::nullopt;
    return Obu{av1::obu_type_of(*header), obus.subspan(start, cursor.offset() - start), *payload};
}

void skip_uvlc(BitCursor& bits) {
    unsigned leading_zeros = 0;
    // Counts zeros up to the first 1 bit; as many value bits follow, so 001 is followed by 2 bits.
    // The overrun test ends the loop when the data runs out before a 1 appears.
    while (!bits.flag()) {
        if (bits.overrun()) return;
        ++leading_zeros;
    }
    // A prefix of 32 or more zeros has no value bits after it.
    if (leading_zeros < 32) bits.bits(leading_zeros);
}

struct SequenceLevel {
    std::uint32_t level = 0;
    bool tier = false;
};

// Everything from timing_info_present_flag to the last operating point; the level and tier are
// those of operating point 0.
SequenceLevel read_operating_points(BitCursor& bits) {
    bool decoder_model_info = false;
    unsigned buffer_delay_bits = 0;
    if (bits.flag()) {                     // timing_info_present_flag
        bits.bits(32);                     // num_units_in_display_tick
        bits.bits(32);                     // time_scale
        if (bits.flag()) skip_uvlc(bits);  // num_ticks_per_picture_minus_1
        decoder_model_info = bits.flag();
        if (decoder_model_info) {
            // The field stores the length minus one, so this is 1 to 32 bits. Both delays of an
            // operating point are that long, and a wrong length would shift every later field.
            buffer_delay_bits = bits.bits(5) + 1;
            bits.bits(32);  // num_units_in_decoding_tick
            bits.bits(10);  // buffer_removal_time and frame_presentation_time lengths
        }
    }
    const bool initial_display_delay = bits.flag();
    const std::uint32_t points = bits.bits(5) + 1;
    SequenceLevel first;
    // The walk covers the later points too, although only the first is kept, because the frame
    // size fields come after the last one. The overrun test cuts it short on truncated data.
    for (std::uint32_t i = 0; i < points && !bits.overrun(); ++i) {
        bits.bits(12);  // operating_point_idc
        SequenceLevel point;
        point.level = bits.bits(5);
        // The tier bit is in the stream only for level indexes above 7. The && leaves the cursor
        // where it is for lower ones, whose tier is 0.
        point.tier = point.level > 7 && bits.flag();
        if (i == 0) first = point;
        if (decoder_model_info && bits.flag()) {
            bits.bits(buffer_delay_bits);  // decoder_buffer_delay
            bits.bits(buffer_delay_bits);  // encoder_buffer_delay
            bits.flag();                   // low_delay_mode_flag
        }
        if (initial_display_delay && bits.flag()) bits.bits(4);
    }
    return first;
}

// Frame size, frame ids and the coding tool flags up to color_config.
void skip_to_color_config(BitCursor& bits, bool reduced_still_picture_header) {
    // Two 4-bit lengths, each stored minus one, come before the two sizes they describe: a stored
    // 10 means that the size takes 11 bits.
    const unsigned width_bits = bits.bits(4) + 1;
    const unsigned height_bits = bits.bits(4) + 1;
    bits.bits(width_bits);
    bits.bits(height_bits);
    if (!reduced_still_picture_header && bits.flag()) bits.bits(7);  // frame id lengths
    bits.bits(3);  // use_128x128_superblock, enable_filter_intra, enable_intra_edge_filter
    if (!reduced_still_picture_header) {
        bits.bits(4);  // interintra, masked compound, warped motion, dual filter
        const bool order_hint = bits.flag();
        if (order_hint) bits.bits(2);  // enable_jnt_comp, enable_ref_frame_mvs
        // A first bit of 1 leaves the choice to each frame and no second bit follows; after a 0
        // the second bit is the fixed choice. The || reads exactly the bits that are there, so the
        // order and the short circuit matter.
        const bool screen_content_tools = bits.flag() || bits.flag();
        if (screen_content_tools && !bits.flag()) bits.flag();  // integer mv
        if (order_hint) bits.bits(3);                           // order_hint_bits_minus_1
    }
    bits.bits(3);  // enable_superres, enable_cdef, enable_restoration
}

// color_config, as the av1C bits it fills: high_bitdepth down to chroma_sample_position.
std::uint8_t read_color_config(BitCursor& bits, std::uint32_t profile) {
    constexpr std::uint32_t kBt709 = 1, kSrgb = 13, kIdentity = 0, kUnspecified = 2;
    const bool high_bitdepth = bits.flag();
    // The conditions in front of bits.flag() decide whether the bit exists at all: only profile 2
    // with high bit depth codes twelve_bit, and profile 1 has no mono_chrome bit.
    const bool twelve_bit = profile == 2 && high_bitdepth && bits.flag();
    const bool mono_chrome = profile != 1 && bits.flag();
    std::uint32_t primaries = kUnspecified, transfer = kUnspecified, matrix = kUnspecified;
    if (bits.flag()) {
        primaries = bits.bits(8);
        transfer = bits.bits(8);
        matrix = bits.bits(8);
    }
    bool subsampling_x = true, subsampling_y = true;
    std::uint32_t sample_position = 0;
    if (mono_chrome) {
        bits.flag();  // color_range
    } else if (primaries == kBt709 && transfer == kSrgb && matrix == kIdentity) {
        // This combination implies 4:4:4 and full range, so neither color_range nor a sample
        // position is in the stream.
        subsampling_x = subsampling_y = false;
    } else {
        bits.flag();  // color_range
        if (profile == 1) {
            subsampling_x = subsampling_y = false;
        } else if (profile == 2) {
            subsampling_y = false;
            if (twelve_bit) {
                // At 12 bits profile 2 codes its subsampling: 0 is 4:4:4, 10 is 4:2:2 and 11 is
                // 4:2:0. At lower depths it is 4:2:2 and no bits are read.
                subsampling_x = bits.flag();
                subsampling_y = subsampling_x && bits.flag();
            }
        }
        if (subsampling_x && subsampling_y) sample_position = bits.bits(2);
    }
    // 8-bit 4:2:0 colour with sample position 0 gives 8 | 4 = 0x0C. Bit 7 stays clear for the
    // tier, which the caller adds.
    return static_cast<std::uint8_t>(high_bitdepth << 6 | twelve_bit << 5 | mono_chrome << 4 |
                                     subsampling_x << 3 | subsampling_y << 2 | sample_position);
}

// Bytes 1 and 2 of the av1C record from a sequence header's payload; none when the header ends
// early or names a profile this reading does not know.
std::optional<std::array<std::uint8_t, 2>> read_record_fields(
    std::span<const std::uint8_t> payload) {
    BitCursor bits(payload);
    const std::uint32_t profile = bits.bits(3);
    bits.flag();  // still_picture
    const bool reduced_still_picture_header = bits.flag();
    SequenceLevel level;
    if (reduced_still_picture_header) {
        level.level = bits.bits(5);
    } else {
        level = read_operating_points(bits);
    }
    skip_to_color_config(bits, reduced_still_picture_header);
    const std::uint8_t color = read_color_config(bits, profile);
    if (bits.overrun() || profile > 2) return std::nullopt;
    // Profile 0, level index 8 and tier 0 with a colour byte of 0x0C give 0x08 0x0C.
    return std::array<std::uint8_t, 2>{
        static_cast<std::uint8_t>(profile << 5 | level.level),
        static_cast<std::uint8_t>(std::uint32_t{level.tier} << 7 | color)};
}

}  // namespace

std::optional<Bytes> av1_find_sequence_header(std::span<const std::uint8_t> obus) {
    ByteReader cursor(obus);
    while (cursor.remaining() > 0) {
        const auto obu = read_obu(obus, cursor);
        if (!obu) return std::nullopt;
        // read_obu has already moved the cursor past this OBU's payload, so the walk goes on with
        // the next header.
        if (obu->type != kSequenceHeader) continue;
        const auto fields =
            read_record_fields(obu->payload).value_or(std::array<std::uint8_t, 2>{});
        RecordWriter record(4 + obu->whole.size());
        record.put({0x81, fields[0], fields[1], 0x00});  // marker, version 1, no presentation delay
        record.put(obu->whole);
        return record.finish();
    }
    return std::nullopt;
}

}  // namespace tavrinel::codec

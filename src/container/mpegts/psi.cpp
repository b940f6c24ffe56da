/*
 * Builds PAT and PMT sections and reads them back. Both builders lay out a table body and pass it
 * to build_psi_section, which wraps it in the header and CRC. Reading takes two calls in order:
 * parse_psi checks table_id, length and CRC, then read_pat or read_pmt extracts the fields. The
 * read functions recheck lengths but neither table_id nor CRC, so calling them without parse_psi
 * would accept a damaged or different table. No state is kept between calls.
 */
#include "container/mpegts/psi.hpp"

#include <algorithm>
#include <array>

#include "container/mpegts/mpeg_crc32.hpp"
#include "core/byte_reader.hpp"
#include "core/byte_writer.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::mpegts {

namespace {

// One byte of table_id and two holding the flags and section_length; section_length does not count
// these three.
constexpr std::size_t kSectionHeaderSize = 3;
constexpr std::size_t kCrcSize = 4;
// Fields between section_length and the first program entry of a PAT: transport_stream_id,
// version and current_next_indicator, section_number, last_section_number.
constexpr std::size_t kPatFixedSize = 5;
// A PMT adds PCR_PID and program_info_length to those.
constexpr std::size_t kPmtFixedSize = 9;
// stream_type (1 byte), PID (2) and ES_info_length (2); descriptors, if any, follow.
constexpr std::size_t kPmtEntrySize = 5;

// A PID shares its two bytes with three reserved high bits, which are masked off: 0xE100 reads as
// 0x0100.
std::uint16_t low13(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(load_be16(bytes, at) & 0x1FFF);
}

std::uint16_t low12(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(load_be16(bytes, at) & 0x0FFF);
}

// The bytes between section_length and the CRC of a checked section, none when fewer than
// `fixed` of them.
std::optional<std::span<const std::uint8_t>> section_body(std::span<const std::uint8_t> section,
                                                          std::size_t fixed) {
    if (section.size() < kSectionHeaderSize) return std::nullopt;
    const std::size_t length = low12(section, 1);
    // The lower bound also keeps the subtraction below from wrapping. A PAT with one program has
    // length 13 (5 fixed, 4 for the entry, 4 of CRC), which leaves a body of 9 bytes.
    if (length < kCrcSize + fixed || section.size() < kSectionHeaderSize + length) {
        return std::nullopt;
    }
    return section.subspan(kSectionHeaderSize, length - kCrcSize);
}

}  // namespace

std::vector<std::uint8_t> build_psi_section(std::uint8_t table_id,
                                            std::span<const std::uint8_t> body) {
    // Checked before the narrowing cast; within this limit the length also stays clear of the four
    // flag bits it is combined with.
    TAV_CHECK(body.size() + kCrcSize <= kMaxSectionLength);
    const auto length = static_cast<std::uint16_t>(body.size() + kCrcSize);
    std::vector<std::uint8_t> section;
    section.reserve(kSectionHeaderSize + length);
    ByteWriter out(section);
    out.u8(table_id);
    // 0xB000 sets section_syntax_indicator and the two reserved bits, so a length of 13 is written
    // as 0xB00D.
    out.be16(static_cast<std::uint16_t>(0xB000 | length));
    out.bytes(body);
    // The CRC is computed before be32 appends it, so it covers the header and body but not itself.
    out.be32(mpeg_crc32(section));
    return section;
}

std::vector<std::uint8_t> build_pat_section(std::uint16_t program_number, std::uint16_t pmt_pid) {
    std::vector<std::uint8_t> body = {0x00, 0x01, 0xC1, 0x00, 0x00};
    ByteWriter out(body);
    out.be16(program_number);
    // The PID is not masked, so it must already fit 13 bits or it would alter the reserved bits.
    out.be16(static_cast<std::uint16_t>(0xE000 | pmt_pid));
    return build_psi_section(kPatTableId, body);
}

std::vector<std::uint8_t> build_pmt_section(std::uint16_t program_number,
                                            std::span<const TsStream> streams) {
    std::vector<std::uint8_t> body;
    body.reserve(kPmtFixedSize + kPmtEntrySize * streams.size());
    ByteWriter out(body);
    out.be16(program_number);
    // Version 0, current; section 0 of 0; no PCR PID (0x1FFF); no program descriptors.
    out.bytes(std::array<std::uint8_t, 7>{0xC1, 0x00, 0x00, 0xFF, 0xFF, 0xF0, 0x00});
    // Entries are not counted here: 201 streams give a length of 9 + 1,005 + 4 = 1,018, while 202
    // give 1,023 and meet the check in build_psi_section.
    for (const TsStream& stream : streams) {
        out.u8(stream_type_of(stream.kind));
        out.be16(static_cast<std::uint16_t>(0xE000 | stream.pid));
        out.be16(0xF000);  // no elementary stream descriptors
    }
    return build_psi_section(kPmtTableId, body);
}

Status<TsError> parse_psi(std::span<const std::uint8_t> section, std::uint8_t expected_table_id) {
    if (section.empty()) return Err(TsError::bad_section());
    if (section[0] != expected_table_id) {
        return Err(TsError::unexpected_table_id(section[0], expected_table_id));
    }
    if (section.size() < kSectionHeaderSize) return Err(TsError::bad_section());
    const std::size_t length = low12(section, 1);
    // A length under 4 could not hold the CRC and would put crc_at inside the header. Bytes beyond
    // the stated length are ignored.
    if (length < kCrcSize || section.size() < kSectionHeaderSize + length) {
        return Err(TsError::bad_section());
    }
    // With length 13 the CRC sits at 3 + 13 - 4 = 12 and covers bytes 0 to 11.
    const std::size_t crc_at = kSectionHeaderSize + length - kCrcSize;
    const std::uint32_t claimed = load_be32(section, crc_at);
    const std::uint32_t computed = mpeg_crc32(section.first(crc_at));
    if (claimed != computed) return Err(TsError::crc_mismatch(claimed, computed));
    return {};
}

Result<std::optional<PatProgram>, TsError> read_pat(std::span<const std::uint8_t> section) {
    const auto body = section_body(section, kPatFixedSize);
    if (!body) return Err(TsError::bad_section());
    for (std::size_t at = kPatFixedSize; at + 4 <= body->size(); at += 4) {
        const std::uint16_t program_number = load_be16(*body, at);
        if (program_number == 0) continue;
        return std::optional<PatProgram>(PatProgram{program_number, low13(*body, at + 2)});
    }
    // Listing no program is a success with an empty value, which callers must tell apart from an
    // error.
    return std::optional<PatProgram>{};
}

Result<PmtContent, TsError> read_pmt(std::span<const std::uint8_t> section) {
    const auto body = section_body(section, kPmtFixedSize);
    if (!body) return Err(TsError::bad_section());
    PmtContent content;
    content.program_number = load_be16(*body, 0);
    const std::size_t program_info_length = low12(*body, 7);
    // The step reads ES_info_length from the entry just handled, whose five bytes the condition
    // has already proved present. An entry at 9 with 6 descriptor bytes puts the next at 20. A
    // program_info_length past the body gives no streams rather than an error.
    for (std::size_t at = kPmtFixedSize + program_info_length; at + kPmtEntrySize <= body->size();
         at += kPmtEntrySize + low12(*body, at + 3)) {
        const auto kind = kind_of_stream_type((*body)[at]);
        const std::uint16_t pid = low13(*body, at + 1);
        // Only kept entries are compared, so an entry with an unfollowed stream_type does not
        // claim its PID.
        const bool listed = std::any_of(content.streams.begin(), content.streams.end(),
                                        [&](const TsStream& s) { return s.pid == pid; });
        if (kind && !listed) content.streams.push_back({pid, *kind});
    }
    return content;
}

}  // namespace tavrinel::container::mpegts

#pragma once
// Program-specific information: the PAT and PMT sections the writer makes and the reader reads.
// A section is table_id, section_syntax_indicator and a 12-bit section_length, the body, then
// the CRC-32/MPEG-2 of everything before it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/mpegts/ts_error.hpp"
#include "container/mpegts/ts_stream.hpp"
#include "core/result.hpp"

namespace tavrinel::container::mpegts {

// The program association table always travels on PID 0.
inline constexpr std::uint16_t kPatPid = 0x0000;

inline constexpr std::uint8_t kPatTableId = 0x00;
inline constexpr std::uint8_t kPmtTableId = 0x02;

// A section's section_length is at most 1,021 (the body and the CRC). A PMT body is 9 bytes and
// 5 a stream, so 201 streams fit one section.
inline constexpr std::size_t kMaxSectionLength = 1021;
inline constexpr std::size_t kMaxPmtStreams = (kMaxSectionLength - 4 - 9) / 5;

// The whole section around the body; a body longer than one section allows is a fault.
std::vector<std::uint8_t> build_psi_section(std::uint8_t table_id,
                                            std::span<const std::uint8_t> body);

// transport_stream_id 1, version 0, one program entry.
std::vector<std::uint8_t> build_pat_section(std::uint16_t program_number, std::uint16_t pmt_pid);

// No PCR PID (0x1FFF), no descriptors; one entry per stream in order.
std::vector<std::uint8_t> build_pmt_section(std::uint16_t program_number,
                                            std::span<const TsStream> streams);

// Checks a whole section (3 + section_length bytes): its table_id, then its CRC.
Status<TsError> parse_psi(std::span<const std::uint8_t> section, std::uint8_t expected_table_id);

struct PatProgram {
    std::uint16_t program_number = 0;
    std::uint16_t pmt_pid = 0;
};

// The first program of a checked PAT section, passing over program_number 0 (the network PID);
// none when it lists no program.
Result<std::optional<PatProgram>, TsError> read_pat(std::span<const std::uint8_t> section);

struct PmtContent {
    std::uint16_t program_number = 0;
    // In PMT order; entries of a stream_type the reader does not follow are left out, and a PID
    // listed again keeps its first entry.
    std::vector<TsStream> streams;
};

// The streams of a checked PMT section.
Result<PmtContent, TsError> read_pmt(std::span<const std::uint8_t> section);

}  // namespace tavrinel::container::mpegts

#pragma once
// One H.264 NAL unit with its emulation prevention removed, and the two ways a buffer is cut into
// units: Annex B start codes and big-endian length prefixes.

#include <cstdint>
#include <span>
#include <vector>

#include "codec/h264/h264_error.hpp"
#include "core/bytes.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::h264 {

enum class NalKind : std::uint8_t {
    NonIdrSlice = 0,          // type 1
    DataPartition = 1,        // types 2, 3, 4
    IdrSlice = 2,             // type 5
    Sei = 3,                  // type 6
    Sps = 4,                  // type 7
    Pps = 5,                  // type 8
    AccessUnitDelimiter = 6,  // type 9
    EndOfSequence = 7,        // type 10
    EndOfStream = 8,          // type 11
    FillerData = 9,           // type 12
    Other = 10,               // 0 and 13 to 31
};

NalKind nal_kind(std::uint8_t nal_unit_type);

struct NalUnit {
    Bytes payload;  // the RBSP: the bytes after the header byte, emulation prevention removed
    std::uint8_t nal_ref_idc = 0;
    NalKind kind = NalKind::Other;
    std::uint8_t nal_unit_type = 0;

    friend bool operator==(const NalUnit&, const NalUnit&) = default;
};

// The unit's bytes, header byte first. Only empty input fails (Truncated); forbidden_zero_bit is
// not checked.
Result<NalUnit, H264Error> parse_nal_unit(std::span<const std::uint8_t> unit);

// Views of the input, one per unit, header byte included: from behind each 00 00 01 to the next,
// less the zero bytes at its end. Empty units stay in the list; bytes before the first start
// code are not a unit.
Result<std::vector<std::span<const std::uint8_t>>, H264Error> split_annex_b(
    std::span<const std::uint8_t> bytes);

// Views of the units behind big-endian lengths of length_size bytes (1 to 4). The last unit must
// end exactly at the end of the input.
Result<std::vector<std::span<const std::uint8_t>>, H264Error> split_avcc(
    std::span<const std::uint8_t> bytes, std::uint8_t length_size);

}  // namespace tavrinel::codec::h264

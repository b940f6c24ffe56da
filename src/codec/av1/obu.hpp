#pragma once
// The OBUs of an AV1 low-overhead bitstream: one walk over the header byte, the optional
// extension byte, the leb128 size field and the payload, shared by the container code (which
// finds the sequence header for av1C) and the Vulkan decoder's split of a packet.

#include <cstdint>
#include <span>
#include <vector>

#include "codec/av1/av1_syntax_error.hpp"
#include "core/byte_reader.hpp"
#include "core/result.hpp"

namespace tavrinel::codec::av1 {

enum class ObuKind : std::uint8_t {
    SequenceHeader = 0,
    TemporalDelimiter = 1,
    FrameHeader = 2,
    TileGroup = 3,
    Metadata = 4,
    Frame = 5,
    RedundantFrameHeader = 6,
    TileList = 7,
    Padding = 8,
    Reserved = 9,
};

ObuKind obu_kind(std::uint8_t obu_type);

constexpr std::uint8_t kObuForbiddenBit = 0x80;
constexpr std::uint8_t kObuExtensionFlag = 0x04;
constexpr std::uint8_t kObuHasSizeField = 0x02;

inline std::uint8_t obu_type_of(std::uint8_t header) { return (header >> 3) & 0x0F; }

// One OBU of a packet; the payload borrows the packet's bytes.
struct Obu {
    std::span<const std::uint8_t> payload;
    ObuKind kind = ObuKind::Reserved;
    std::uint8_t obu_type = 0;
};

enum class ObuBodyError : std::uint8_t {
    Truncated,
    // A size field whose eighth byte still has its continuation bit set.
    SizeTooLong,
};

// leb128(): 7 bits a byte, least significant group first, at most 8 bytes.
Result<std::uint64_t, ObuBodyError> read_leb128(ByteReader& cursor);
// Appends the shortest leb128() form of the value (up to 10 bytes for a full 64-bit value).
void write_leb128(std::vector<std::uint8_t>& out, std::uint64_t value);

// Everything of one OBU after its header byte: the extension byte when the header announces one,
// the size field when it has one (without, the OBU runs to the end of the data), then the payload,
// which is returned.
Result<std::span<const std::uint8_t>, ObuBodyError> read_obu_body(ByteReader& cursor,
                                                                 std::uint8_t header);

// Every OBU of `data`, in order. Refuses the forbidden bit and the extension byte (scalability);
// data ending inside a size field or payload is Truncated. Empty data gives no OBU.
Result<std::vector<Obu>, Av1SyntaxError> parse_obu_header(std::span<const std::uint8_t> data);

}  // namespace tavrinel::codec::av1

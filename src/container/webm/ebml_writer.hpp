#pragma once
// EBML writing primitives: element IDs, variable-length sizes and the element kinds the WebM
// writer uses, each appended to a byte vector. Multi-byte numbers are big-endian.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tavrinel::container::webm {

using ByteVector = std::vector<std::uint8_t>;

// The ID's bytes without leading zero bytes (the ID carries its own length marker); 0 is one 00.
void write_element_id(ByteVector& out, std::uint32_t id);

// A known data size as the shortest VINT that does not read as "unknown"; sizes of 2^56 - 1 and
// above are held at 2^56 - 2.
void write_ebml_size(ByteVector& out, std::uint64_t size);

// The unknown size in n bytes (0 taken as 1, above 8 as 8): 0xFF >> (n - 1), then n - 1 FF.
void write_unknown_size(ByteVector& out, std::size_t n);

void write_uint_element(ByteVector& out, std::uint32_t id, std::uint64_t value);
void write_float_element(ByteVector& out, std::uint32_t id, double value);
void write_bytes_element(ByteVector& out, std::uint32_t id, std::span<const std::uint8_t> bytes);
void write_string_element(ByteVector& out, std::uint32_t id, std::string_view text);
// A master element whose body was assembled beforehand.
inline void write_master_element(ByteVector& out, std::uint32_t id,
                                 std::span<const std::uint8_t> body) {
    write_bytes_element(out, id, body);
}

// A lace size difference as a signed VINT: the shortest length whose biased range holds it,
// clamped into the 8-byte range.
void write_signed_vint(ByteVector& out, std::int64_t value);

}  // namespace tavrinel::container::webm

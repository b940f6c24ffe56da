/*
 * Decodes EBML numbers from the front of a byte span and reports how many bytes each one took, so
 * callers can step over them. The first byte's leading zeros give the length for both sizes and
 * IDs; sizes drop the marker bit while IDs keep it. Errors separate input that is merely too short
 * from input that more bytes cannot mend, and the element walk relies on that difference.
 */
#include "container/webm/ebml_reader.hpp"

#include <bit>

#include "core/byte_reader.hpp"
#include "core/fault.hpp"

namespace tavrinel::container::webm {

std::string_view EbmlError::feature() const {
    return kind_ == Kind::Unsupported ? "element ID longer than 4 bytes" : "";
}

std::string EbmlError::message() const {
    switch (kind_) {
        case Kind::TruncatedVint: return "truncated EBML VINT or element header (need more bytes)";
        case Kind::ReservedVintMarker:
            return "EBML VINT length marker not found within 8 bytes (reserved encoding)";
        case Kind::Unsupported:
            return "EBML/WebM feature not supported by this demuxer: " + std::string(feature());
    }
    // Reached only if kind_ holds a value outside the enum, as each listed kind returns above.
    raise_fault("EbmlError outside its kinds");
}

namespace {

// The byte length a VINT's first byte announces by its leading zero bits; 0 for the byte 00.
std::size_t announced_length(std::uint8_t first) {
    // First byte 1A has three leading zeros and announces 4 bytes. Zero is split off because its
    // eight zeros would give 9.
    return first == 0 ? 0 : static_cast<std::size_t>(std::countl_zero(first)) + 1;
}

}  // namespace

Result<Vint, EbmlError> read_vint(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return Err(EbmlError::truncated_vint());
    const std::size_t length = announced_length(bytes[0]);
    if (length == 0) return Err(EbmlError::reserved_vint_marker());
    if (bytes.size() < length) return Err(EbmlError::truncated_vint());
    // Masks off the marker: length 2 keeps the low six bits (3F), length 8 keeps none. Bytes 41 02
    // thus read as 0x102 = 258.
    const std::uint8_t first_bits = static_cast<std::uint8_t>((0x80u >> (length - 1)) - 1);
    std::uint64_t value = bytes[0] & first_bits;
    for (std::size_t i = 1; i < length; ++i) value = (value << 8) | bytes[i];
    // Seven value bits per byte, so the single byte FF gives 127, equal to all_ones, and is marked
    // unknown.
    const std::uint64_t all_ones = (std::uint64_t{1} << (7 * length)) - 1;
    return Vint{value, value == all_ones, length};
}

Result<ElementId, EbmlError> read_element_id(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return Err(EbmlError::truncated_vint());
    const std::size_t length = announced_length(bytes[0]);
    if (length == 0) return Err(EbmlError::reserved_vint_marker());
    // Tested before the byte count, so an overlong ID is refused at once and the caller is not
    // told to wait for more data.
    if (length > 4) return Err(EbmlError::unsupported_id_length());
    if (bytes.size() < length) return Err(EbmlError::truncated_vint());
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < length; ++i) id = (id << 8) | bytes[i];
    return ElementId{id, length};
}

Result<ElementHeader, EbmlError> read_element_header(std::span<const std::uint8_t> bytes) {
    const auto id = read_element_id(bytes);
    if (!id) return Err(id.error());
    const auto size = read_vint(bytes.subspan(id->length));
    if (!size) return Err(size.error());
    return ElementHeader{*id, *size};
}

std::optional<std::uint64_t> read_unsigned(std::span<const std::uint8_t> data) {
    if (data.size() > 8) return std::nullopt;
    // An element with no data counts as 0, not as an error.
    return data.empty() ? 0 : load_be(data, 0, data.size());
}

std::optional<double> read_float(std::span<const std::uint8_t> data) {
    if (data.size() == 8) return std::bit_cast<double>(load_be64(data, 0));
    if (data.size() == 4) return static_cast<double>(std::bit_cast<float>(load_be32(data, 0)));
    return std::nullopt;
}

}  // namespace tavrinel::container::webm

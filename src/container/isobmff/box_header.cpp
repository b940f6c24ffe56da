/*
 * Reads a box's size and type from the front of the data, big-endian.
 */
#include "container/isobmff/box_header.hpp"

#include "core/byte_reader.hpp"

namespace tavrinel::container::isobmff {

std::optional<BoxHeader> read_box_header(std::span<const std::uint8_t> data) {
    ByteReader cursor(data);
    const auto size = cursor.be(4);
    const auto type = cursor.be(4);
    if (!size || !type || *size == 0) return std::nullopt;
    // Provisional when the size is 1: the 64-bit size after the type then replaces it, and the
    // header length becomes 16.
    BoxHeader header{*size, 8, static_cast<std::uint32_t>(*type)};
    if (*size != 1) return header;
    const auto large = cursor.be(8);
    if (!large) return std::nullopt;
    header.size = *large;
    header.header_length = 16;
    return header;
}

}  // namespace tavrinel::container::isobmff

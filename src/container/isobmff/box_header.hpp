#pragma once
// The header of an ISO base media box: a 32-bit size (1: a 64-bit size follows), then the type.

#include <cstdint>
#include <optional>
#include <span>

namespace tavrinel::container::isobmff {

// A box type as its four bytes read big-endian: fourcc("moov").
constexpr std::uint32_t fourcc(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3]));
}

struct BoxHeader {
    std::uint64_t size = 0;          // the whole box, header included
    std::uint8_t header_length = 8;  // 8, or 16 with a 64-bit size
    std::uint32_t type = 0;
};

// None when fewer than 8 bytes are given, when the size field is 0 (a box reaching to the end of
// the file, which a reader of a stream cannot place), or when it is 1 and fewer than 16 bytes are
// given. A size smaller than the header is returned as read: the walks treat it as malformed.
std::optional<BoxHeader> read_box_header(std::span<const std::uint8_t> data);

}  // namespace tavrinel::container::isobmff

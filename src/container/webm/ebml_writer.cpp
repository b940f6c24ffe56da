/*
 * Appends EBML elements to a byte vector as ID, then size, then data. The ID and size helpers pick
 * the shortest encoding, and the element writers build on them. Nothing is patched afterwards, so
 * a body's length must be known before its size is written, unless the unknown size is used.
 */
#include "container/webm/ebml_writer.hpp"

#include <bit>
#include <cstring>

#include "core/byte_writer.hpp"

namespace tavrinel::container::webm {

namespace {

// Bytes needed for value without leading zero bytes, at least 1.
std::size_t significant_bytes(std::uint64_t value) {
    // Starting at 1 gives zero one byte; 0x1FF needs two.
    std::size_t n = 1;
    while (n < 8 && (value >> (8 * n)) != 0) ++n;
    return n;
}

}  // namespace

void write_element_id(ByteVector& out, std::uint32_t id) {
    ByteWriter(out).be(id, significant_bytes(id));
}

void write_ebml_size(ByteVector& out, std::uint64_t size) {
    constexpr std::uint64_t kLargest = (std::uint64_t{1} << 56) - 2;
    if (size > kLargest) size = kLargest;
    // The all-ones pattern of each length is left unused because it means "unknown": 126 fits one
    // byte as FE, but 127 goes to two as 40 7F.
    std::size_t length = 1;
    while (length < 8 && size >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
    ByteWriter(out).be((std::uint64_t{1} << (7 * length)) | size, length);
}

void write_unknown_size(ByteVector& out, std::size_t n) {
    if (n == 0) n = 1;
    if (n > 8) n = 8;
    out.push_back(static_cast<std::uint8_t>(0xFF >> (n - 1)));
    out.insert(out.end(), n - 1, 0xFF);
}

void write_uint_element(ByteVector& out, std::uint32_t id, std::uint64_t value) {
    const std::size_t n = significant_bytes(value);
    write_element_id(out, id);
    // `n` is at most 8, so the size always fits a one-byte VINT: 0x80 is the marker and the low
    // bits the count. Value 0 becomes 81 00 after the ID.
    out.push_back(static_cast<std::uint8_t>(0x80 | n));
    ByteWriter(out).be(value, n);
}

void write_float_element(ByteVector& out, std::uint32_t id, double value) {
    write_element_id(out, id);
    // One-byte size VINT for the 8 data bytes of a double.
    out.push_back(0x88);
    ByteWriter(out).be(std::bit_cast<std::uint64_t>(value), 8);
}

void write_bytes_element(ByteVector& out, std::uint32_t id, std::span<const std::uint8_t> bytes) {
    write_element_id(out, id);
    write_ebml_size(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void write_string_element(ByteVector& out, std::uint32_t id, std::string_view text) {
    write_bytes_element(out, id, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void write_signed_vint(ByteVector& out, std::int64_t value) {
    std::size_t length = 1;
    for (; length < 8; ++length) {
        // One byte holds -63 to 63 and two hold -8191 to 8191. The bias must match the one
        // read_ebml_sizes() subtracts, or every later lace size shifts.
        const std::int64_t bias = (std::int64_t{1} << (7 * length - 1)) - 1;
        if (value >= -bias && value <= bias) break;
    }
    const std::int64_t bias = (std::int64_t{1} << (7 * length - 1)) - 1;
    if (value < -bias) value = -bias;
    if (value > bias) value = bias;
    // The sum lies between 0 and 2 * bias. -3 in one byte is 60, written BC; 64 needs two bytes
    // and is 8255, written 60 3F.
    const auto biased = static_cast<std::uint64_t>(value + bias);
    ByteWriter(out).be((std::uint64_t{1} << (7 * length)) | biased, length);
}

}  // namespace tavrinel::container::webm

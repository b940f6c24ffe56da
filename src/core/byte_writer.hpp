#pragma once
// Writing integers as bytes, big- and little-endian, for every format. ByteWriter appends to a
// growable buffer; store_be/store_le overwrite a field already written (a size or a checksum
// known only at the end). A field outside the buffer is a fault.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/fault.hpp"

namespace tavrinel {

inline void store_be(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
    TAV_CHECK(width >= 1 && width <= 8 && offset <= bytes.size() && width <= bytes.size() - offset);
    for (std::size_t i = 0; i < width; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
}

inline void store_le(std::span<std::uint8_t> bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
    TAV_CHECK(width >= 1 && width <= 8 && offset <= bytes.size() && width <= bytes.size() - offset);
    for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    std::size_t size() const { return out_.size(); }

    void u8(std::uint8_t value) { out_.push_back(value); }
    // The low `width` (1 to 8) bytes of `value`, most significant first.
    void be(std::uint64_t value, std::size_t width) {
        TAV_CHECK(width >= 1 && width <= 8);
        for (std::size_t i = width; i-- > 0;) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // The low `width` (1 to 8) bytes of `value`, least significant first.
    void le(std::uint64_t value, std::size_t width) {
        TAV_CHECK(width >= 1 && width <= 8);
        for (std::size_t i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void be16(std::uint16_t value) { be(value, 2); }
    void be24(std::uint32_t value) { be(value, 3); }
    void be32(std::uint32_t value) { be(value, 4); }
    void be64(std::uint64_t value) { be(value, 8); }
    void le16(std::uint16_t value) { le(value, 2); }
    void le32(std::uint32_t value) { le(value, 4); }
    void le64(std::uint64_t value) { le(value, 8); }
    void bytes(std::span<const std::uint8_t> values) { out_.insert(out_.end(), values.begin(), values.end()); }
    void zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }

    // Overwrites a field written earlier, at `offset` from the start of the buffer.
    void patch_be(std::size_t offset, std::uint64_t value, std::size_t width) { store_be(out_, offset, value, width); }
    void patch_le(std::size_t offset, std::uint64_t value, std::size_t width) { store_le(out_, offset, value, width); }

private:
    std::vector<std::uint8_t>& out_;
};

}  // namespace tavrinel

#pragma once
// Reading integers from bytes, big- and little-endian, for every format. ByteReader walks
// forward over a range: each read checks the bytes that remain and answers none, without moving,
// when they are too few. load_be/load_le read at a fixed offset that the caller has already
// checked; an offset outside the range is a fault.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/fault.hpp"

namespace tavrinel {

// An unsigned integer of `width` (1 to 8) bytes at `offset`, most significant byte first.
inline std::uint64_t load_be(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
    TAV_CHECK(width >= 1 && width <= 8 && offset <= bytes.size() && width <= bytes.size() - offset);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[offset + i];
    return value;
}

// An unsigned integer of `width` (1 to 8) bytes at `offset`, least significant byte first.
inline std::uint64_t load_le(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
    TAV_CHECK(width >= 1 && width <= 8 && offset <= bytes.size() && width <= bytes.size() - offset);
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
    return value;
}

inline std::uint16_t load_be16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(load_be(bytes, offset, 2));
}
inline std::uint32_t load_be32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(load_be(bytes, offset, 4));
}
inline std::uint64_t load_be64(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return load_be(bytes, offset, 8);
}
inline std::uint16_t load_le16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(load_le(bytes, offset, 2));
}
inline std::uint32_t load_le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(load_le(bytes, offset, 4));
}
inline std::uint64_t load_le64(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return load_le(bytes, offset, 8);
}

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }

    std::optional<std::uint8_t> u8() {
        if (remaining() < 1) return std::nullopt;
        return bytes_[offset_++];
    }

    // A big-endian unsigned integer of 1 to 8 bytes.
    std::optional<std::uint64_t> be(std::size_t width) {
        if (width == 0 || width > 8 || remaining() < width) return std::nullopt;
        const std::uint64_t value = load_be(bytes_, offset_, width);
        offset_ += width;
        return value;
    }

    // A little-endian unsigned integer of 1 to 8 bytes.
    std::optional<std::uint64_t> le(std::size_t width) {
        if (width == 0 || width > 8 || remaining() < width) return std::nullopt;
        const std::uint64_t value = load_le(bytes_, offset_, width);
        offset_ += width;
        return value;
    }

    std::optional<std::uint16_t> be16() { return narrow<std::uint16_t>(be(2)); }
    std::optional<std::uint32_t> be24() { return narrow<std::uint32_t>(be(3)); }
    std::optional<std::uint32_t> be32() { return narrow<std::uint32_t>(be(4)); }
    std::optional<std::uint64_t> be64() { return be(8); }
    std::optional<std::uint16_t> le16() { return narrow<std::uint16_t>(le(2)); }
    std::optional<std::uint32_t> le32() { return narrow<std::uint32_t>(le(4)); }
    std::optional<std::uint64_t> le64() { return le(8); }

    // The next `count` bytes, as a view of the input.
    std::optional<std::span<const std::uint8_t>> take(std::uint64_t count) {
        if (count > remaining()) return std::nullopt;
        const auto taken = bytes_.subspan(offset_, static_cast<std::size_t>(count));
        offset_ += taken.size();
        return taken;
    }

    // Moves past `count` bytes; false, without moving, when fewer remain.
    bool skip(std::uint64_t count) { return take(count).has_value(); }

    // The rest of the input, as a view; the reader ends up at the end.
    std::span<const std::uint8_t> rest() {
        const auto taken = bytes_.subspan(offset_);
        offset_ = bytes_.size();
        return taken;
    }

private:
    template <class T>
    static std::optional<T> narrow(std::optional<std::uint64_t> value) {
        if (!value) return std::nullopt;
        return static_cast<T>(*value);
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace tavrinel

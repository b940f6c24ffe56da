#pragma once
// A forward reader over a byte range: every read checks the bytes that remain and answers none,
// without moving, when they are too few.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tavrinel::container::bitstream {

class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }

    std::optional<std::uint8_t> u8() {
        if (remaining() < 1) return std::nullopt;
        return bytes_[offset_++];
    }

    // A big-endian unsigned integer of 1 to 8 bytes.
    std::optional<std::uint64_t> be(std::size_t width) {
        if (width == 0 || width > 8 || remaining() < width) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes_[offset_ + i];
        offset_ += width;
        return value;
    }

    std::optional<std::uint16_t> be16() {
        const auto value = be(2);
        if (!value) return std::nullopt;
        return static_cast<std::uint16_t>(*value);
    }

    // The next `count` bytes, as a view of the input.
    std::optional<std::span<const std::uint8_t>> take(std::uint64_t count) {
        if (count > remaining()) return std::nullopt;
        const auto taken = bytes_.subspan(offset_, static_cast<std::size_t>(count));
        offset_ += taken.size();
        return taken;
    }

    // The rest of the input, as a view; the cursor ends up at the end.
    std::span<const std::uint8_t> rest() {
        const auto taken = bytes_.subspan(offset_);
        offset_ = bytes_.size();
        return taken;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace tavrinel::container::bitstream

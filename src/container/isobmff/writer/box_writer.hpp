#pragma once
// Appends ISO base media boxes to a growable byte buffer: big-endian fields, and boxes whose
// 32-bit size is left as a placeholder and filled in once their contents are written.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "core/fault.hpp"

namespace tavrinel::container::isobmff {

class BoxWriter {
public:
    explicit BoxWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t value) { out_.push_back(value); }
    void u16(std::uint16_t value) { be(value, 2); }
    void u24(std::uint32_t value) { be(value, 3); }
    void u32(std::uint32_t value) { be(value, 4); }
    void u64(std::uint64_t value) { be(value, 8); }
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void bytes(std::span<const std::uint8_t> values) {
        out_.insert(out_.end(), values.begin(), values.end());
    }
    void zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }
    // A four-character code ("moov", "url ").
    void fourcc(std::string_view code) {
        TAV_CHECK(code.size() == 4);
        for (const char c : code) u8(static_cast<std::uint8_t>(c));
    }

    // A box of the given type whose contents `body` writes through this writer.
    template <class Body>
    void box(std::string_view type, Body&& body) {
        const std::size_t start = out_.size();
        u32(0);
        fourcc(type);
        body();
        fill_size(start);
    }

    // A full box: version and 24-bit flags ahead of the contents.
    template <class Body>
    void full_box(std::string_view type, std::uint8_t version, std::uint32_t flags, Body&& body) {
        box(type, [&] {
            u8(version);
            u24(flags);
            body();
        });
    }

private:
    void be(std::uint64_t value, unsigned width) {
        for (unsigned i = width; i-- > 0;) {
            out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    // Every box written here is bounded by the caps of its writer; one that outgrows the 32-bit
    // size field is a broken invariant, not something to write.
    void fill_size(std::size_t start) {
        const std::size_t size = out_.size() - start;
        TAV_CHECK(size <= std::numeric_limits<std::uint32_t>::max());
        for (std::size_t i = 0; i < 4; ++i) {
            out_[start + i] = static_cast<std::uint8_t>(size >> (8 * (3 - i)));
        }
    }

    std::vector<std::uint8_t>& out_;
};

}  // namespace tavrinel::container::isobmff

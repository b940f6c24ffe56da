#pragma once
// Fills a configuration record of a size known up front; writing past it, or finishing short of
// it, is a fault.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "codec/sized_unit.hpp"
#include "core/bytes.hpp"
#include "core/fault.hpp"

namespace tavrinel::codec {

class RecordWriter {
public:
    explicit RecordWriter(std::size_t size) : bytes_(size) {}

    void put(std::initializer_list<std::uint8_t> values) {
        put(std::span(values.begin(), values.size()));
    }

    void put(std::span<const std::uint8_t> values) {
        TAV_CHECK(values.size() <= bytes_.size() - at_);
        std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ += values.size();
    }

    // A 16-bit big-endian length and the unit.
    void put_sized_unit(std::span<const std::uint8_t> unit) {
        TAV_CHECK(fits_sized_unit(unit));
        put({static_cast<std::uint8_t>(unit.size() >> 8), static_cast<std::uint8_t>(unit.size())});
        put(unit);
    }

    Bytes finish() {
        TAV_CHECK(at_ == bytes_.size());
        return Bytes::adopt(std::move(bytes_));
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace tavrinel::codec

#include "codec/length_prefixed.hpp"

#include <algorithm>

#include "core/byte_reader.hpp"

namespace tavrinel::codec {

namespace {
constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
}  // namespace

void append_annex_b_unit(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> unit) {
    out.insert(out.end(), kStartCode, kStartCode + 4);
    out.insert(out.end(), unit.begin(), unit.end());
}

Bytes units_to_annex_b(std::initializer_list<std::span<const Bytes>> lists) {
    std::size_t total = 0;
    for (const auto list : lists) {
        for (const Bytes& unit : list) total += sizeof kStartCode + unit.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    for (const auto list : lists) {
        for (const Bytes& unit : list) append_annex_b_unit(out, unit);
    }
    return Bytes::adopt(std::move(out));
}

bool is_length_prefixed(std::span<const std::uint8_t> bytes, std::uint8_t length_size) {
    if (length_size != 1 && length_size != 2 && length_size != 4) return false;
    ByteReader cursor(bytes);
    while (cursor.remaining() > 0) {
        const auto length = cursor.be(length_size);
        if (!length || *length == 0) return false;
        const auto unit = cursor.take(*length);
        if (!unit || ((*unit)[0] & 0x80) != 0) return false;
    }
    return true;
}

Bytes length_prefixed_to_annex_b(std::span<const std::uint8_t> input, std::uint8_t length_size) {
    const std::size_t width = std::clamp<std::size_t>(length_size, 1, 4);
    if (width == 3 || input.size() < width) return {};
    std::vector<std::uint8_t> out;
    out.reserve(input.size() + 16);
    ByteReader cursor(input);
    while (cursor.remaining() >= width) {
        const auto length = cursor.be(width);
        const auto unit = cursor.take(*length);
        if (!unit) break;
        append_annex_b_unit(out, *unit);
    }
    return Bytes::adopt(std::move(out));
}

}  // namespace tavrinel::codec

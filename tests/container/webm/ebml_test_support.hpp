#pragma once
// Reading back what the WebM writer made: a small EBML element walker for tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrinel::container::webm::testing {

struct Element {
    std::uint32_t id = 0;
    std::optional<std::uint64_t> size;   // none for the unknown size
    std::span<const std::uint8_t> body;  // to the end of the input for an unknown size
};

// A VINT at `at`: its length and value with the marker bit removed; none when malformed.
inline std::optional<std::pair<std::size_t, std::uint64_t>> read_vint(
    std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at >= bytes.size() || bytes[at] == 0) return std::nullopt;
    std::size_t length = 1;
    while ((bytes[at] & (0x80 >> (length - 1))) == 0) ++length;
    if (bytes.size() - at < length) return std::nullopt;
    std::uint64_t value = bytes[at] & ((0x80 >> (length - 1)) - 1);
    for (std::size_t i = 1; i < length; ++i) value = (value << 8) | bytes[at + i];
    return std::pair{length, value};
}

// The elements laid end to end in `bytes`; an element that does not fit fails the test.
inline std::vector<Element> elements_in(std::span<const std::uint8_t> bytes) {
    std::vector<Element> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto id = read_vint(bytes, at);
        if (!id) {
            ADD_FAILURE() << "bad element ID at " << at;
            break;
        }
        std::uint32_t raw_id = 0;
        for (std::size_t i = 0; i < id->first; ++i) raw_id = (raw_id << 8) | bytes[at + i];
        at += id->first;
        const auto size = read_vint(bytes, at);
        if (!size) {
            ADD_FAILURE() << "bad element size at " << at;
            break;
        }
        at += size->first;
        const bool unknown = size->second == (std::uint64_t{1} << (7 * size->first)) - 1;
        if (unknown) {
            out.push_back({raw_id, std::nullopt, bytes.subspan(at)});
            break;
        }
        if (size->second > bytes.size() - at) {
            ADD_FAILURE() << "element " << std::hex << raw_id << " runs past the end";
            break;
        }
        out.push_back({raw_id, size->second, bytes.subspan(at, size->second)});
        at += size->second;
    }
    return out;
}

inline std::vector<std::uint8_t> bytes_of(std::span<const std::uint8_t> s) {
    return {s.begin(), s.end()};
}

}  // namespace tavrinel::container::webm::testing

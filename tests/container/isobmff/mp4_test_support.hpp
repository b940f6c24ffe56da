#pragma once
// Reading back what the fragmented MP4 writer made: a box walker over bytes, big-endian fields,
// the movie fragments with their trun entries, and the interop fixtures.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>
#include "support/fixtures.hpp"

namespace tavrinel::container::isobmff::testing {

inline std::uint64_t be(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
    return value;
}
inline std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(be(bytes, at, 4));
}

// Bytes written out as a box layout: hex byte pairs, 'four' character codes in quotes, and {n}
// for n zero bytes; spaces and line breaks are ignored.
//   layout("00 00 00 10 'stts' {4} 00 00 00 00")
inline std::vector<std::uint8_t> layout(std::string_view text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            const auto end = text.find('\'', i + 1);
            const auto code = text.substr(i + 1, end - i - 1);
            out.insert(out.end(), code.begin(), code.end());
            i = end;
        } else if (c == '{') {
            const auto end = text.find('}', i);
            out.insert(out.end(), std::stoul(std::string(text.substr(i + 1, end - i - 1))), 0);
            i = end;
        } else if (c != ' ' && c != '\n') {
            digits.push_back(c);
            if (digits.size() == 2) {
                out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
                digits.clear();
            }
        }
    }
    EXPECT_TRUE(digits.empty()) << "odd hex digit in layout";
    return out;
}

struct Box {
    std::string type;
    std::span<const std::uint8_t> bytes;  // the whole box, header included

    std::uint32_t u32(std::size_t at) const { return be32(bytes, at); }
    std::uint64_t u64(std::size_t at) const { return be(bytes, at, 8); }
};

// The boxes laid end to end in `bytes`; sizes that do not add up fail the test.
inline std::vector<Box> boxes_in(std::span<const std::uint8_t> bytes) {
    std::vector<Box> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) {
            ADD_FAILURE() << "a box header cut short at " << at;
            break;
        }
        const std::uint32_t size = be32(bytes, at);
        if (size < 8 || size > bytes.size() - at) {
            ADD_FAILURE() << "a box of size " << size << " at " << at << " does not fit";
            break;
        }
        out.push_back(Box{std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 4),
                          bytes.subspan(at, size)});
        at += size;
    }
    return out;
}

// Where a box's children begin: after the header, the full-box fields of stsd and dref, or the
// fixed fields of a sample entry.
inline std::size_t children_offset(const std::string& type) {
    if (type == "stsd" || type == "dref") return 16;
    if (type == "avc1" || type == "hvc1" || type == "av01" || type == "vp09") return 86;
    if (type == "mp4a" || type == "Opus") return 36;
    return 8;
}

// Every box at the end of the path ("moov/trak/mdia/mdhd"), following each match at every level.
inline std::vector<Box> find_all(std::span<const std::uint8_t> bytes, std::string_view path) {
    std::vector<Box> level = {Box{"", bytes}};
    bool top = true;
    std::istringstream parts{std::string(path)};
    for (std::string part; std::getline(parts, part, '/');) {
        std::vector<Box> next;
        for (const Box& parent : level) {
            const auto inside = top ? bytes : parent.bytes.subspan(children_offset(parent.type));
            for (Box& child : boxes_in(inside)) {
                if (child.type == part) next.push_back(child);
            }
        }
        level = std::move(next);
        top = false;
    }
    return level;
}

// The one box at the end of the path; none or several fail the test (and give an empty box).
inline Box find_box(std::span<const std::uint8_t> bytes, std::string_view path) {
    auto found = find_all(bytes, path);
    if (found.size() != 1) {
        ADD_FAILURE() << found.size() << " boxes at " << path;
        return Box{};
    }
    return found.front();
}

struct TrunEntry {
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
    std::int32_t composition_offset = 0;
};

// One moof with its mdat, as the writer lays them out.
struct Fragment {
    std::uint32_t sequence_number = 0;
    std::uint32_t track_id = 0;
    std::uint64_t base_decode_time = 0;
    std::uint8_t trun_version = 0;
    std::vector<TrunEntry> samples;
    std::vector<std::uint8_t> payload;  // the mdat's contents
};

// The fragments of a stream, in order; the data offset must point at the mdat's first payload
// byte and the sizes must add up to the mdat, else the test fails.
inline std::vector<Fragment> fragments_of(std::span<const std::uint8_t> stream) {
    std::vector<Fragment> out;
    const auto top = boxes_in(stream);
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (top[i].type != "moof") continue;
        const auto moof = top[i].bytes;
        Fragment f;
        f.sequence_number = find_box(moof, "moof/mfhd").u32(12);
        f.track_id = find_box(moof, "moof/traf/tfhd").u32(12);
        f.base_decode_time = find_box(moof, "moof/traf/tfdt").u64(12);
        const Box trun = find_box(moof, "moof/traf/trun");
        f.trun_version = trun.bytes[8];
        const std::uint32_t count = trun.u32(12);
        EXPECT_EQ(trun.u32(16), moof.size() + 8) << "data offset of fragment " << out.size();
        std::uint64_t sizes = 0;
        for (std::uint32_t s = 0; s < count; ++s) {
            const std::size_t at = 20 + 16 * std::size_t{s};
            f.samples.push_back({trun.u32(at), trun.u32(at + 4), trun.u32(at + 8),
                                 static_cast<std::int32_t>(trun.u32(at + 12))});
            sizes += f.samples.back().size;
        }
        if (i + 1 >= top.size() || top[i + 1].type != "mdat") {
            ADD_FAILURE() << "moof without mdat";
            break;
        }
        const auto mdat = top[i + 1].bytes.subspan(8);
        EXPECT_EQ(sizes, mdat.size()) << "sample sizes of fragment " << out.size();
        f.payload.assign(mdat.begin(), mdat.end());
        out.push_back(std::move(f));
    }
    return out;
}

inline std::vector<std::uint8_t> isobmff_fixture(const std::string& name) {
    const std::string path = tavrinel::testing::fixture_path("isobmff/" + name);
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "missing fixture " << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace tavrinel::container::isobmff::testing

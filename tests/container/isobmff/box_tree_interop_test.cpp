// The box tree walker against ffprobe's view of the box layout of files ffmpeg made: every box
// ffprobe's MP4 reader visits at the top level or inside one of the walker's container types must
// be a node of the tree, at the same place, with the same type and size, and no other.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "container/isobmff/box_header.hpp"
#include "container/isobmff/reader/box_tree.hpp"
#include "support/ffprobe.hpp"
#include "support/test_bytes.hpp"
#include "support/fixtures.hpp"

namespace tavrinel::container::isobmff {
namespace {

// A box as "type payload-offset size", comparable across both views.
struct LaidOutBox {
    std::string type;
    std::uint64_t offset = 0;  // absolute offset of the payload
    std::uint64_t size = 0;    // the whole box
    std::size_t depth = 0;

    friend bool operator<(const LaidOutBox& a, const LaidOutBox& b) {
        return std::tie(a.offset, a.type, a.size, a.depth) < std::tie(b.offset, b.type, b.size, b.depth);
    }
    friend bool operator==(const LaidOutBox&, const LaidOutBox&) = default;
};

void PrintTo(const LaidOutBox& box, std::ostream* out) {
    *out << box.type << "@" << box.offset << "/" << box.size << " depth " << box.depth;
}

constexpr std::array<const char*, 9> kTreeContainers = {"dinf", "mdia", "minf", "moof", "moov",
                                                         "mvex", "stbl", "traf", "trak"};

bool is_tree_container(const std::string& type) {
    return std::ranges::find(kTreeContainers, type) != kTreeContainers.end();
}

std::uint32_t load_be32_at(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    std::uint32_t value = 0;
    for (std::uint64_t i = at; i < at + 4 && i < bytes.size(); ++i) value = value << 8 | bytes[i];
    return value;
}

std::string type_text(std::uint32_t type) {
    std::string out;
    for (const int shift : {24, 16, 8, 0}) out += static_cast<char>(type >> shift);
    return out;
}

void flatten_tree(const std::vector<Mp4BoxNode>& nodes, std::size_t depth, std::vector<LaidOutBox>& out) {
    for (const Mp4BoxNode& node : nodes) {
        out.push_back({type_text(node.type), node.offset, node.size, depth});
        flatten_tree(node.children, depth + 1, out);
    }
}

// ffprobe's MP4 reader logs every box it reads at trace level as
//   type:'moov' parent:'root' sz: <size> <offset after the header within the parent's payload>
//   <size of the parent's payload>
// in reading order, a box's children right after it. A 64-bit size is logged 8 short (the
// largesize less the 8 bytes its field takes). Offsets are made absolute through the chain of
// parents; only boxes whose every ancestor is one of the walker's containers are kept.
std::vector<LaidOutBox> ffprobe_layout(const std::string& path, const std::vector<std::uint8_t>& file) {
    const auto result = tavrinel::testing::run_command("ffprobe -v trace " + path + " 2>&1");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    static const std::regex line_pattern(R"(type:'(....)' parent:'(....)' sz: (-?\d+) (\d+) (-?\d+))");
    struct Open {
        std::string type;
        std::uint64_t payload = 0;
        bool kept = true;  // it and every ancestor are kept
    };
    std::vector<Open> chain = {{"root", 0, true}};
    std::vector<LaidOutBox> out;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, line_pattern)) continue;
        const std::string type = match[1];
        const std::string parent = match[2];
        while (chain.size() > 1 && chain.back().type != parent) chain.pop_back();
        EXPECT_EQ(chain.back().type, parent) << line;
        const std::uint64_t payload = chain.back().payload + std::stoull(match[4]);
        std::uint64_t size = std::stoull(match[3]);
        // The 64-bit size field and its marker 1 sit right before the payload.
        if (payload >= 16 && payload <= file.size() &&
            load_be32_at(file, payload - 16) == 1 && type_text(load_be32_at(file, payload - 12)) == type) {
            size += 8;
        }
        const bool kept = chain.back().kept && (chain.size() == 1 || is_tree_container(chain.back().type));
        if (kept) out.push_back({type, payload, size, chain.size() - 1});
        chain.push_back({type, payload, kept});
    }
    return out;
}

void expect_layout_as_ffprobe_reads_it(const std::string& path, const std::vector<std::uint8_t>& file) {
    ASSERT_FALSE(file.empty());
    std::vector<LaidOutBox> ours;
    flatten_tree(parse_box_tree(file, 0), 0, ours);
    std::vector<LaidOutBox> theirs = ffprobe_layout(path, file);
    // Reading order may differ where ffprobe looks ahead (the 'mfra' at the end of a fragmented
    // file); the layout does not.
    std::sort(theirs.begin(), theirs.end());
    theirs.erase(std::unique(theirs.begin(), theirs.end()), theirs.end());
    std::sort(ours.begin(), ours.end());
    ASSERT_GT(theirs.size(), 10u) << "ffprobe logged no box layout";
    EXPECT_EQ(ours, theirs);
}

class BoxTreeAgainstFfprobe : public ::testing::TestWithParam<const char*> {};

TEST_P(BoxTreeAgainstFfprobe, EveryBoxLiesWhereFfprobeReadsIt) {
    const std::string path = tavrinel::testing::fixture_path(std::string("mp4/") + GetParam());
    expect_layout_as_ffprobe_reads_it(path, tavrinel::testing::read_file(path));
}

// ffmpeg writes no 64-bit sizes into files this small: the fixture's 8-byte 'free' box becomes a
// 16-byte one with a 64-bit size, which moves every later box (and the media data the chunk
// offsets point at) 8 bytes on.
TEST(BoxTreeAgainstFfprobeLargeSize, ABoxWithA64BitSizeIsPlacedAsFfprobePlacesIt) {
    std::vector<std::uint8_t> file = tavrinel::testing::read_fixture("mp4/h264_aac.mp4");
    const std::vector<std::uint8_t> free_box = {0, 0, 0, 8, 'f', 'r', 'e', 'e'};
    const auto at = std::search(file.begin(), file.end(), free_box.begin(), free_box.end());
    ASSERT_NE(at, file.end());
    const std::vector<std::uint8_t> large_free = {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 16};
    const auto offset = at - file.begin();
    file.erase(at, at + 8);
    file.insert(file.begin() + offset, large_free.begin(), large_free.end());
    // The chunk offsets of the 'stco' tables follow the media data 8 bytes on.
    std::vector<LaidOutBox> boxes;
    flatten_tree(parse_box_tree(file, 0), 0, boxes);
    for (const LaidOutBox& box : boxes) {
        if (box.type != "stco") continue;
        const std::uint32_t count = load_be32_at(file, box.offset + 4);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t at_entry = box.offset + 8 + 4 * std::uint64_t{i};
            const std::uint32_t moved = load_be32_at(file, at_entry) + 8;
            for (int b = 0; b < 4; ++b) file[at_entry + b] = static_cast<std::uint8_t>(moved >> (24 - 8 * b));
        }
    }
    const tavrinel::testing::TempDir dir;
    const auto path = dir.write("large_free.mp4", file);
    expect_layout_as_ffprobe_reads_it(path.string(), file);
    const auto tree = parse_box_tree(file, 0);
    ASSERT_GE(tree.size(), 2u);
    EXPECT_EQ(tree[1].type, fourcc("free"));
    EXPECT_EQ(tree[1].header_length, 16u);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BoxTreeAgainstFfprobe,
    ::testing::Values("h264_aac.mp4", "hevc_opus_faststart.mp4", "av1.mp4", "vp9.mp4", "h264_frag.mp4",
                      "hevc_frag.mp4", "av1_opus_frag.mp4", "vp9_aac_frag.mp4", "h264_aac_cenc.mp4",
                      "av1_opus_cenc_frag.mp4", "h264_bframes_aac_frag_base_offset.mp4"),
    [](const auto& param_info) {
        std::string name = param_info.param;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

}  // namespace
}  // namespace tavrinel::container::isobmff

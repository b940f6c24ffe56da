/*
 * Lists the boxes of a byte range as a tree. A recursive walk reads headers one after another and
 * descends into the payloads of known container types, passing each payload's absolute offset down
 * as the base for its children.
 */
#include "container/isobmff/reader/box_tree.hpp"

#include <algorithm>
#include <array>

#include "container/isobmff/box_header.hpp"
#include "container/isobmff/reader/reader_limits.hpp"

namespace tavrinel::container::isobmff {

namespace {

constexpr std::array<std::uint32_t, 9> kContainers = {
    fourcc("dinf"), fourcc("mdia"), fourcc("minf"), fourcc("moof"), fourcc("moov"),
    fourcc("mvex"), fourcc("stbl"), fourcc("traf"), fourcc("trak")};

std::vector<Mp4BoxNode> walk(std::span<const std::uint8_t> data, std::uint64_t base_offset,
                             std::size_t depth) {
    std::vector<Mp4BoxNode> nodes;
    std::size_t at = 0;
    while (data.size() - at >= 8) {
        const auto header = read_box_header(data.subspan(at));
        // A 64-bit size of 0 would never move on.
        if (!header || header->size == 0 || header->size > data.size() - at) break;
        Mp4BoxNode node;
        node.size = header->size;
        node.header_length = header->header_length;
        node.type = header->type;
        // A box at absolute offset 100 with an 8-byte header gets 108.
        node.offset = base_offset + at + header->header_length;
        const bool container = std::ranges::find(kContainers, node.type) != kContainers.end();
        // A size not above the header length would give an empty or wrapped payload length.
        if (container && node.size > node.header_length && depth + 1 < kMaxBoxDepth) {
            const auto payload = data.subspan(at + header->header_length,
                                              static_cast<std::size_t>(node.size) - header->header_length);
            node.children = walk(payload, node.offset, depth + 1);
        }
        nodes.push_back(std::move(node));
        // A box of size 4 moves on by 4, into its own header.
        at += static_cast<std::size_t>(header->size);
    }
    return nodes;
}

}  // namespace

std::vector<Mp4BoxNode> parse_box_tree(std::span<const std::uint8_t> data, std::uint64_t base_offset) {
    return walk(data, base_offset, 0);
}

}  // namespace tavrinel::container::isobmff

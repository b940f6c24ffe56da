#pragma once
// The tree of boxes in a byte range, for looking at a file's structure: the boxes of the usual
// container types get their children, every other box is a leaf.

#include <cstdint>
#include <span>
#include <vector>

namespace tavrinel::container::isobmff {

struct Mp4BoxNode {
    std::vector<Mp4BoxNode> children;
    std::uint64_t size = 0;
    std::uint64_t header_length = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;  // absolute offset of the payload (the first byte after the header)
};

// The boxes of `data`, whose first byte lies at absolute offset `base_offset`. The walk stops at
// a size field of 0 or a box reaching beyond the data; a box smaller than its header is listed,
// without children, and the next box starts at its start plus its size. 'dinf', 'mdia', 'minf',
// 'moof', 'moov', 'mvex', 'stbl', 'traf' and 'trak' boxes with a payload get children, down to
// kMaxBoxDepth levels.
std::vector<Mp4BoxNode> parse_box_tree(std::span<const std::uint8_t> data, std::uint64_t base_offset);

}  // namespace tavrinel::container::isobmff

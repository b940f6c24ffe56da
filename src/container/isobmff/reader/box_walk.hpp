#pragma once
// Walks over a run of boxes (the top level, the children of a box) under one set of rules:
// a box is read only when its header fits in what remains of the run; a size field of 0, or a
// size smaller than the header, is malformed; a box reaching beyond the run is truncated. The
// walk ends at the first box that is not complete.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "container/isobmff/box_header.hpp"

namespace tavrinel::container::isobmff {

struct Box {
    std::uint32_t type = 0;
    std::size_t offset = 0;  // of the box's first header byte, within the run
    std::size_t size = 0;    // the whole box
    std::span<const std::uint8_t> payload;
};

enum class BoxFit : std::uint8_t {
    Complete,   // header and payload lie in the run
    Truncated,  // more bytes are needed: the header, or the payload the header declares
    Malformed,  // no number of further bytes makes this a box
};

struct BoxProbe {
    BoxFit fit = BoxFit::Truncated;
    std::optional<BoxHeader> header;  // whenever it could be read
};

// Where the box at the start of `rest` stands.
BoxProbe probe_box(std::span<const std::uint8_t> rest);
// The same when only the first bytes of the run are at hand: `head` starts it, `available` bytes
// of it are there in all (at least head's).
BoxProbe probe_box(std::span<const std::uint8_t> head, std::uint64_t available);

// The complete boxes of a run, in order, up to the first that is not.
class BoxWalk {
public:
    explicit BoxWalk(std::span<const std::uint8_t> run) : run_(run) {}
    std::optional<Box> next();

private:
    std::span<const std::uint8_t> run_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

// The payload of the first direct child box of that type in a run.
std::optional<std::span<const std::uint8_t>> find_child_box(std::span<const std::uint8_t> run,
                                                            std::uint32_t type);

// Depth-first: each box of the run in turn is compared with the type, and a box that does not
// match is searched as a run of boxes itself; the first match anywhere answers its payload.
// Boxes nested deeper than kMaxBoxDepth below the run are not searched.
std::optional<std::span<const std::uint8_t>> find_box_recursive(std::span<const std::uint8_t> run,
                                                                std::uint32_t type);

}  // namespace tavrinel::container::isobmff

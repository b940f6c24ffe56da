/*
 * Classifies the box at the start of a run and builds iteration and searches on that.
 * BoxWalk::next() advances over complete boxes, and both searches use it, so they stop at the
 * first box that is cut short or malformed and do not see what follows it.
 */
#include "container/isobmff/reader/box_walk.hpp"

#include "container/isobmff/reader/reader_limits.hpp"
#include "core/byte_reader.hpp"

namespace tavrinel::container::isobmff {

BoxProbe probe_box(std::span<const std::uint8_t> rest) { return probe_box(rest, rest.size()); }

BoxProbe probe_box(std::span<const std::uint8_t> head, std::uint64_t available) {
    BoxProbe probe;
    // Leaves the default fit, Truncated, with no header.
    if (head.size() < 8) return probe;
    probe.header = read_box_header(head);
    if (!probe.header) {
        // Size field 0, or a 64-bit size that has not arrived yet.
        const bool size_zero = load_be32(head, 0) == 0;
        probe.fit = size_zero ? BoxFit::Malformed : BoxFit::Truncated;
        return probe;
    }
    // Tested before the length at hand, so that a size such as 4 under an 8-byte header is
    // rejected at once and not waited for.
    if (probe.header->size < probe.header->header_length) {
        probe.fit = BoxFit::Malformed;
    } else if (probe.header->size > available) {
        probe.fit = BoxFit::Truncated;
    } else {
        probe.fit = BoxFit::Complete;
    }
    return probe;
}

std::optional<Box> BoxWalk::next() {
    if (ended_) return std::nullopt;
    const auto rest = run_.subspan(at_);
    const BoxProbe probe = probe_box(rest);
    if (probe.fit != BoxFit::Complete) {
        // Latched: later calls return nothing without probing again.
        ended_ = true;
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(probe.header->size);
    Box box{probe.header->type, at_, size,
            rest.subspan(probe.header->header_length, size - probe.header->header_length)};
    // Stays within the run, since a Complete box ends inside it.
    at_ += size;
    return box;
}

std::optional<std::span<const std::uint8_t>> find_child_box(std::span<const std::uint8_t> run,
                                                            std::uint32_t type) {
    BoxWalk walk(run);
    while (const auto box = walk.next()) {
        if (box->type == type) return box->payload;
    }
    return std::nullopt;
}

namespace {

std::optional<std::span<const std::uint8_t>> find_below(std::span<const std::uint8_t> run,
                                                        std::uint32_t type, std::size_t depth) {
    BoxWalk walk(run);
    while (const auto box = walk.next()) {
        if (box->type == type) return box->payload;
        // The payload is tried as boxes whatever its type. If it holds none, the inner walk ends
        // at the first size that does not fit, and the search goes on with the next sibling.
        if (depth + 1 < kMaxBoxDepth) {
            if (const auto found = find_below(box->payload, type, depth + 1)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> find_box_recursive(std::span<const std::uint8_t> run,
                                                                std::uint32_t type) {
    return find_below(run, type, 0);
}

}  // namespace tavrinel::container::isobmff

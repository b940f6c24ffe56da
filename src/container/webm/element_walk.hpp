#pragma once
// The walk over a WebM byte stream's elements, one step at a time: master elements are entered as
// soon as their header is in (so a Cluster is read block by block, and masters of unknown size, as
// live writers make them, are read), every other element is handed over whole. The walk holds
// only its position and the open masters; the bytes stay with the caller, which passes the ones
// from position() on at every step. A step that needs more bytes changes nothing, so the walk
// resumes at any byte boundary.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrinel::container::webm {

struct WalkStep {
    enum class Kind : std::uint8_t {
        NeedMore,   // the next element's header, or a non-master's data, is not all there
        Malformed,  // the input can never be walked on from here
        Enter,      // a master element opened; its children come next
        Leave,      // a master element ended
        Element,    // a whole non-master element: `data` is its data
    };
    Kind kind = Kind::NeedMore;
    std::uint32_t id = 0;
    std::size_t header = 0;           // Element, and NeedMore for a non-master's data: the bytes of its ID and size
    std::span<const std::uint8_t> data;  // empty for an element passed over unseen
    std::size_t length = 0;              // Element: the length of its data, seen or not
    std::uint64_t end = 0;  // NeedMore for a non-master's data: the stream offset just past it
};

class ElementWalk {
public:
    // Open master elements at most. Real files nest five deep (Segment/Cluster/BlockGroup, or
    // Segment/Tracks/TrackEntry/Video); masters of unknown size nest without costing any data.
    static constexpr std::size_t kMaxDepth = 64;

    // `max_element`: the largest non-master element, header included, the caller will hold;
    // a larger one is malformed, as its data could never all be there.
    explicit ElementWalk(std::uint64_t max_element) : max_element_(max_element) {}

    // The next step over `rest`, the bytes from position() on.
    WalkStep next(std::span<const std::uint8_t> rest);

    // Passes over the non-master element a NeedMore step announced, whose data the caller holds
    // without showing it: an Element step with empty data and its length.
    WalkStep pass(const WalkStep& waiting);

    // The stream offset of the next element header.
    std::uint64_t position() const { return position_; }
    // The innermost open master; 0 when none is open.
    std::uint32_t top() const { return depth_ == 0 ? 0 : open_[depth_ - 1].id; }

private:
    struct OpenElement {
        std::uint32_t id = 0;
        bool end_known = false;
        std::uint64_t end = 0;  // stream offset just past the element
    };

    WalkStep leave();

    std::array<OpenElement, kMaxDepth> open_{};
    std::size_t depth_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t max_element_;
};

}  // namespace tavrinel::container::webm

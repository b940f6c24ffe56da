/*
 * Walks an element tree as a stream of steps, keeping a stack of open masters and an absolute
 * position. Each call to next() returns one step: a master is entered after its header alone,
 * other elements come whole, and a master is left once the position reaches its end. `rest` must
 * begin at the walk's position, so the caller advances its data by what each step consumed.
 * Waiting and leaving consume nothing, which makes it sound to call again with the same or more
 * bytes.
 */
#include "container/webm/element_walk.hpp"

#include "container/webm/ebml_ids.hpp"
#include "container/webm/ebml_reader.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::webm {

namespace {

// The masters whose children are walked; every other element is handed over whole.
bool is_master(std::uint32_t element) {
    // The EBML header is not in this list, so it arrives as one whole element.
    switch (element) {
        case id::kSegment: case id::kSeekHead: case id::kSeek: case id::kInfo: case id::kTracks:
        case id::kTrackEntry: case id::kVideo: case id::kAudio: case id::kCluster:
        case id::kBlockGroup: case id::kCues: case id::kCuePoint: case id::kCueTrackPositions:
            return true;
        default: return false;
    }
}

// Top-level elements whose arrival ends a Cluster of unknown size.
bool ends_open_cluster(std::uint32_t element) {
    return element == id::kSeekHead || element == id::kInfo || element == id::kTracks ||
           element == id::kCluster || element == id::kCues;
}

WalkStep step(WalkStep::Kind kind, std::uint32_t element = 0) {
    WalkStep out;
    out.kind = kind;
    out.id = element;
    return out;
}

WalkStep waiting_or_malformed(const EbmlError& error) {
    // Only a truncated number can be cured by more bytes; the other kinds end the walk as
    // malformed.
    return step(error.kind() == EbmlError::Kind::TruncatedVint ? WalkStep::Kind::NeedMore : WalkStep::Kind::Malformed);
}

}  // namespace

// Needs an open master. The entry is popped first, then its ID is read from the slot just freed.
WalkStep ElementWalk::leave() { return step(WalkStep::Kind::Leave, open_[--depth_].id); }

WalkStep ElementWalk::next(std::span<const std::uint8_t> rest) {
    // What ended at the position closes before the next element, whatever the chunking.
    if (depth_ > 0 && open_[depth_ - 1].end_known && open_[depth_ - 1].end <= position_) return leave();
    // Comes after the closing check, so masters that end exactly where the data ends are still
    // left.
    if (rest.empty()) return step(WalkStep::Kind::NeedMore);

    const auto element = read_element_id(rest);
    if (!element) return waiting_or_malformed(element.error());
    // Nothing is consumed here: the next call reads the same ID again, now with the Cluster
    // closed.
    if (ends_open_cluster(element->id) && top() == id::kCluster && !open_[depth_ - 1].end_known) return leave();
    const auto size = read_vint(rest.subspan(element->length));
    if (!size) return waiting_or_malformed(size.error());
    const std::size_t header = element->length + size->length;

    if (is_master(element->id)) {
        if (depth_ == kMaxDepth) return step(WalkStep::Kind::Malformed);
        position_ += header;
        const bool end_known = !size->unknown;
        // `end` counts from after the header: a 12-byte header at 100 with size 50 gives end 162.
        // Saturating keeps a huge size from wrapping to an end already passed. For an unknown size
        // the 0 is not consulted.
        open_[depth_++] = {element->id, end_known, end_known ? saturating_add(position_, size->value) : 0};
        return step(WalkStep::Kind::Enter, element->id);
    }
    // A non-master is handed over whole: it must have a size, and one the caller will hold.
    if (size->unknown || size->value > max_element_ - header) return step(WalkStep::Kind::Malformed);
    const auto length = static_cast<std::size_t>(size->value);
    if (rest.size() - header < length) {
        WalkStep waiting = step(WalkStep::Kind::NeedMore, element->id);
        waiting.header = header;
        // An absolute end lets the caller gather bytes up to there and call next() again, or step
        // over the data with pass(). position_ has not moved, so both remain possible.
        waiting.end = position_ + header + length;
        return waiting;
    }
    position_ += header + length;
    WalkStep whole = step(WalkStep::Kind::Element, element->id);
    whole.header = header;
    whole.data = rest.subspan(header, length);
    whole.length = length;
    return whole;
}

// Takes the waiting step next() has just returned for an element whose header was read, before the
// position changes.
WalkStep ElementWalk::pass(const WalkStep& waiting) {
    WalkStep whole = step(WalkStep::Kind::Element, waiting.id);
    whole.header = waiting.header;
    // Recovers the data length: end 160, position 100 and header 10 give 50. `data` is not set, as
    // the bytes were never held here.
    whole.length = static_cast<std::size_t>(waiting.end - position_ - waiting.header);
    position_ = waiting.end;
    return whole;
}

}  // namespace tavrinel::container::webm

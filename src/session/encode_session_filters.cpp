/*
 * Stores filters in order, filling the inline slots before the heap.
 */
#include "session/encode_session_filters.hpp"

#include "core/fault.hpp"

namespace tavrinel::session {

void EncodeSessionFilters::push_back(std::unique_ptr<FrameFilter> filter) {
    TAV_CHECK(filter != nullptr);
    if (inline_count_ < kInline) {
        inline_[inline_count_++] = std::move(filter);
    } else {
        overflow_.push_back(std::move(filter));
    }
}

FrameFilter& EncodeSessionFilters::at(std::size_t index) {
    TAV_CHECK(index < size());
    // With four inline slots, index 5 is overflow_[1]; the check above keeps both lookups in
    // range.
    return index < kInline ? *inline_[index] : *overflow_[index - kInline];
}

}  // namespace tavrinel::session

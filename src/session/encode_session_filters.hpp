#pragma once
// The ordered frame filters of an encode session: room for four inside the session itself, more
// on the heap.

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "session/frame_filter.hpp"

namespace tavrinel::session {

class EncodeSessionFilters {
public:
    static constexpr std::size_t kInline = 4;

    void push_back(std::unique_ptr<FrameFilter> filter);
    std::size_t size() const { return inline_count_ + overflow_.size(); }
    bool empty() const { return size() == 0; }
    // The filter at a position in list order; a position past the end is a fault.
    FrameFilter& at(std::size_t index);

private:
    std::array<std::unique_ptr<FrameFilter>, kInline> inline_;
    std::size_t inline_count_ = 0;
    std::vector<std::unique_ptr<FrameFilter>> overflow_;
};

}  // namespace tavrinel::session

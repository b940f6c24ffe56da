#pragma once
// The poll of every software session's output queue: the oldest entry, or none.

#include <deque>
#include <optional>
#include <utility>

namespace tavrinel::sw {

template <class T>
std::optional<T> pop_oldest(std::deque<T>& queue) {
    if (queue.empty()) return std::nullopt;
    std::optional<T> oldest(std::move(queue.front()));
    queue.pop_front();
    return oldest;
}

}  // namespace tavrinel::sw

#include "core/bytes.hpp"

#include <algorithm>
#include <atomic>

#include "core/fault.hpp"

namespace tavrinel {

Bytes Bytes::copy_of(std::span<const std::uint8_t> data) {
    return adopt(std::vector<std::uint8_t>(data.begin(), data.end()));
}

Bytes Bytes::adopt(std::vector<std::uint8_t>&& data) {
    Bytes bytes;
    if (data.empty()) return bytes;
    bytes.size_ = data.size();
    bytes.storage_ = std::make_shared<std::vector<std::uint8_t>>(std::move(data));
    return bytes;
}

std::vector<std::uint8_t> Bytes::reclaim(Bytes&& bytes) {
    std::vector<std::uint8_t> storage;
    if (bytes.storage_ && bytes.storage_.use_count() == 1) {
        // Every other holder has let go; the fence orders their last reads before our writes.
        std::atomic_thread_fence(std::memory_order_acquire);
        // adopt() made the vector itself, not const: only the pointer to it is const.
        storage = std::move(const_cast<std::vector<std::uint8_t>&>(*bytes.storage_));
        storage.clear();
    }
    bytes = Bytes();
    return storage;
}

std::uint8_t Bytes::operator[](std::size_t index) const {
    TAV_CHECK(index < size_);
    return data()[index];
}

Bytes Bytes::slice(std::size_t offset, std::size_t length) const {
    TAV_CHECK(offset <= size_ && length <= size_ - offset);
    Bytes view;
    if (length == 0) return view;
    view.storage_ = storage_;
    view.offset_ = offset_ + offset;
    view.size_ = length;
    return view;
}

bool operator==(const Bytes& a, const Bytes& b) {
    return std::ranges::equal(a.span(), b.span());
}

}  // namespace tavrinel

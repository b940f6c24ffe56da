#include "core/push_buffer.hpp"

#include "core/fault.hpp"

namespace tavrinel {

bool PushBuffer::append(std::span<const std::uint8_t> bytes) {
    if (released_ || bytes.size() > limit_ - size()) return false;
    // Move the unread bytes to the front only once they are no more than what was consumed, so
    // each byte is moved a bounded number of times.
    if (head_ > 0 && head_ >= storage_.size() - head_) {
        storage_.erase(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    storage_.insert(storage_.end(), bytes.begin(), bytes.end());
    return true;
}

std::span<const std::uint8_t> PushBuffer::peek(std::size_t count) const {
    TAV_CHECK(count <= size());
    return std::span<const std::uint8_t>(storage_).subspan(head_, count);
}

void PushBuffer::consume(std::size_t count) {
    TAV_CHECK(count <= size());
    head_ += count;
    consumed_ += count;
    if (head_ == storage_.size()) {
        storage_.clear();
        head_ = 0;
    }
}

Bytes PushBuffer::take(std::size_t count) {
    Bytes taken = Bytes::copy_of(peek(count));
    consume(count);
    return taken;
}

void PushBuffer::release() {
    consumed_ += size();
    std::vector<std::uint8_t>().swap(storage_);
    head_ = 0;
    released_ = true;
}

}  // namespace tavrinel

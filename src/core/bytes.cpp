#include "core/bytes.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#include "core/fault.hpp"

namespace tavrinel {

HeapBlock::HeapBlock(std::size_t size) {
    if (size == 0) return;
    data_ = static_cast<std::uint8_t*>(std::malloc(size));
    if (data_ == nullptr) throw std::bad_alloc();
    size_ = size;
}

HeapBlock::HeapBlock(HeapBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

HeapBlock& HeapBlock::operator=(HeapBlock&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

HeapBlock::~HeapBlock() { std::free(data_); }

std::uint8_t* HeapBlock::release() {
    size_ = 0;
    return std::exchange(data_, nullptr);
}

Bytes Bytes::copy_of(std::span<const std::uint8_t> data) {
    return adopt(std::vector<std::uint8_t>(data.begin(), data.end()));
}

Bytes Bytes::adopt(std::vector<std::uint8_t>&& data) {
    Bytes bytes;
    if (data.empty()) return bytes;
    auto storage = std::make_shared<Storage>();
    storage->vector = std::move(data);
    bytes.data_ = storage->vector.data();
    bytes.size_ = storage->vector.size();
    bytes.storage_ = std::move(storage);
    return bytes;
}

Bytes Bytes::adopt(HeapBlock&& block) {
    Bytes bytes;
    if (block.empty()) return bytes;
    auto storage = std::make_shared<Storage>();
    storage->block = std::move(block);
    bytes.data_ = storage->block.data();
    bytes.size_ = storage->block.size();
    bytes.storage_ = std::move(storage);
    return bytes;
}

// Both take the storage over only from its last holder; the fence orders every other holder's
// last reads before the new owner's writes. The storage itself was made not const (adopt() made
// it): only the pointer to it is const.

std::vector<std::uint8_t> Bytes::reclaim(Bytes&& bytes) {
    std::vector<std::uint8_t> storage;
    if (bytes.storage_ && bytes.storage_.use_count() == 1 && bytes.storage_->block.empty()) {
        std::atomic_thread_fence(std::memory_order_acquire);
        storage = std::move(const_cast<Storage&>(*bytes.storage_).vector);
        storage.clear();
    }
    bytes = Bytes();
    return storage;
}

HeapBlock Bytes::release_block(Bytes&& bytes) {
    if (!bytes.storage_ || bytes.storage_.use_count() != 1 || bytes.data_ != bytes.storage_->block.data() ||
        bytes.size_ != bytes.storage_->block.size()) {
        return {};
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    HeapBlock block = std::move(const_cast<Storage&>(*bytes.storage_).block);
    bytes = Bytes();
    return block;
}

std::uint8_t Bytes::operator[](std::size_t index) const {
    TAV_CHECK(index < size_);
    return data_[index];
}

Bytes Bytes::slice(std::size_t offset, std::size_t length) const {
    TAV_CHECK(offset <= size_ && length <= size_ - offset);
    Bytes view;
    if (length == 0) return view;
    view.storage_ = storage_;
    view.data_ = data_ + offset;
    view.size_ = length;
    return view;
}

bool operator==(const Bytes& a, const Bytes& b) {
    return std::ranges::equal(a.span(), b.span());
}

}  // namespace tavrinel

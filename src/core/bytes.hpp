#pragma once
// The shared byte buffer: reference-counted and immutable, cloned and sliced without copying.
// Payloads and codec configurations travel in it inside the library.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tavrinel {

// Bytes in a block of the C heap (std::malloc) of exactly their size, owned by one holder: what
// the C interface can hand to the caller as it is, to be freed with std::free.
class HeapBlock {
public:
    HeapBlock() = default;
    // `size` bytes, not yet written; std::bad_alloc when memory is exhausted.
    explicit HeapBlock(std::size_t size);
    HeapBlock(HeapBlock&& other) noexcept;
    HeapBlock& operator=(HeapBlock&& other) noexcept;
    ~HeapBlock();

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Gives the block up, to be freed with std::free by whoever takes it.
    std::uint8_t* release();

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class Bytes {
public:
    Bytes() = default;

    static Bytes copy_of(std::span<const std::uint8_t> data);
    // Takes the vector's storage over without copying.
    static Bytes adopt(std::vector<std::uint8_t>&& data);
    // Takes the block over without copying.
    static Bytes adopt(HeapBlock&& block);

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> span() const { return {data(), size_}; }
    operator std::span<const std::uint8_t>() const { return span(); }
    std::uint8_t operator[](std::size_t index) const;

    // The storage as a vector, emptied but keeping its capacity, when no other Bytes shares it;
    // an empty vector otherwise. A buffer that hands out slices of its chunks writes again into
    // memory its readers are done with, which is still in the caches.
    static std::vector<std::uint8_t> reclaim(Bytes&& bytes);
    // The capacity of the vector reclaim() would give back from its last holder (0 for a heap
    // block or no storage).
    std::size_t storage_capacity() const { return storage_ ? storage_->vector.capacity() : 0; }

    // The heap block holding exactly these bytes, when they are a whole block no other Bytes
    // shares; an empty block otherwise (the bytes stay in `bytes`). Hands a payload over without
    // copying it.
    static HeapBlock release_block(Bytes&& bytes);

    // A view of [offset, offset + length) sharing this buffer; a range outside it is a fault.
    Bytes slice(std::size_t offset, std::size_t length) const;

    // Compares contents, not identity.
    friend bool operator==(const Bytes& a, const Bytes& b);

private:
    // Either an adopted vector or a heap block.
    struct Storage {
        std::vector<std::uint8_t> vector;
        HeapBlock block;
    };

    std::shared_ptr<const Storage> storage_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tavrinel

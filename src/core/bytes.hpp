#pragma once
// The shared byte buffer: reference-counted and immutable, cloned and sliced without copying.
// Payloads and codec configurations travel in it inside the library.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tavrinel {

class Bytes {
public:
    Bytes() = default;

    static Bytes copy_of(std::span<const std::uint8_t> data);
    // Takes the vector's storage over without copying.
    static Bytes adopt(std::vector<std::uint8_t>&& data);

    const std::uint8_t* data() const { return storage_ ? storage_->data() + offset_ : nullptr; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> span() const { return {data(), size_}; }
    operator std::span<const std::uint8_t>() const { return span(); }
    std::uint8_t operator[](std::size_t index) const;

    // The storage as a vector, emptied but keeping its capacity, when no other Bytes shares it;
    // an empty vector otherwise. A buffer that hands out slices of its chunks writes again into
    // memory its readers are done with, which is still in the caches.
    static std::vector<std::uint8_t> reclaim(Bytes&& bytes);

    // A view of [offset, offset + length) sharing this buffer; a range outside it is a fault.
    Bytes slice(std::size_t offset, std::size_t length) const;

    // Compares contents, not identity.
    friend bool operator==(const Bytes& a, const Bytes& b);

private:
    std::shared_ptr<const std::vector<std::uint8_t>> storage_;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

}  // namespace tavrinel

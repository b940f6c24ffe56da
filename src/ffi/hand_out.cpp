#include "ffi/hand_out.hpp"

#include <cstring>
#include <utility>

namespace tavrinel::ffi {

void* allocate_block(std::size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void release_block(void* block) noexcept { std::free(block); }

HandedBytes hand_out_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return {};
    auto* copy = static_cast<std::uint8_t*>(allocate_block(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    return {copy, bytes.size()};
}

HandedBytes hand_out_bytes(Bytes&& bytes) {
    // A heap block is a std::malloc block of exactly its size, as allocate_block makes them.
    HeapBlock block = Bytes::release_block(std::move(bytes));
    if (block.empty()) return hand_out_bytes(bytes.span());
    const std::size_t len = block.size();
    return {block.release(), len};
}

void hand_out_stream(std::span<const std::uint8_t> pending, std::uint8_t** out_data,
                     std::size_t* out_len) {
    const HandedBytes handed = hand_out_bytes(pending);
    *out_data = handed.data;
    *out_len = handed.len;
}

char* hand_out_text(std::string_view text) {
    auto* copy = static_cast<char*>(allocate_block(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace tavrinel::ffi

#pragma once
// Handing results to the caller: every buffer, payload, text and array is a fresh allocation of
// exactly the reported size, owned by the caller until the matching free function.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"

namespace tavrinel::ffi {

// A caller-owned block; std::bad_alloc when memory is exhausted (the guard answers a fault).
void* allocate_block(std::size_t bytes);
void release_block(void* block) noexcept;

struct HandedBytes {
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
};

// A copy of the bytes; NULL and 0 when empty.
HandedBytes hand_out_bytes(std::span<const std::uint8_t> bytes);
// The bytes' own heap block when they are all of one that nothing else shares, handed over
// without a copy (it is freed as the caller's blocks are); a copy otherwise.
HandedBytes hand_out_bytes(Bytes&& bytes);

// A byte stream the object appended to `pending`; NULL and 0 when nothing is pending.
void hand_out_stream(std::span<const std::uint8_t> pending, std::uint8_t** out_data,
                     std::size_t* out_len);

// A NUL-terminated copy of the text.
char* hand_out_text(std::string_view text);

// An array of exactly items.size() records, each made by convert(item, record); NULL and 0 when
// empty. Records are zeroed first, so padding carries nothing. If a conversion fails, release
// undoes the records already converted and the array goes too.
template <class Record, class Item, class Convert, class Release = void (*)(Record&)>
void hand_out_array(const std::vector<Item>& items, Record** out, std::size_t* out_count,
                    Convert&& convert, Release&& release = [](Record&) {}) {
    if (items.empty()) {
        *out = nullptr;
        *out_count = 0;
        return;
    }
    if (items.size() > SIZE_MAX / sizeof(Record)) throw std::bad_alloc();
    auto* records = static_cast<Record*>(allocate_block(items.size() * sizeof(Record)));
    std::size_t done = 0;
    try {
        for (; done < items.size(); ++done) {
            new (&records[done]) Record{};
            convert(items[done], records[done]);
        }
    } catch (...) {
        for (std::size_t i = 0; i < done; ++i) release(records[i]);
        release_block(records);
        throw;
    }
    *out = records;
    *out_count = items.size();
}

// Releases the pointer-and-length pair of a record and resets it; nothing when either is empty.
template <class Pointer>
void release_record_data(Pointer*& data, std::size_t& len) noexcept {
    if (data != nullptr && len != 0) release_block(const_cast<void*>(static_cast<const void*>(data)));
    data = nullptr;
    len = 0;
}

}  // namespace tavrinel::ffi

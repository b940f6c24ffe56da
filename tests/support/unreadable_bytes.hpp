#pragma once
// A span of any size over address space that can be neither read nor written, for pushes that
// must be refused by their size alone: it costs no memory, and a reader or writer that copied
// from it instead of refusing would crash the test at the first byte.

#include <cstddef>
#include <cstdint>
#include <span>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace tavrinel::testing {

class UnreadableBytes {
public:
    explicit UnreadableBytes(std::size_t size) : size_(size) {
#ifdef _WIN32
        void* at = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
#else
        void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at == MAP_FAILED) at = nullptr;
#endif
        data_ = static_cast<const std::uint8_t*>(at);
    }
    ~UnreadableBytes() {
        if (data_ == nullptr) return;
#ifdef _WIN32
        VirtualFree(const_cast<std::uint8_t*>(data_), 0, MEM_RELEASE);
#else
        munmap(const_cast<std::uint8_t*>(data_), size_);
#endif
    }
    UnreadableBytes(const UnreadableBytes&) = delete;
    UnreadableBytes& operator=(const UnreadableBytes&) = delete;

    // False when the system had no room for the reservation.
    bool ok() const { return data_ != nullptr; }
    std::span<const std::uint8_t> span() const { return {data_, size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tavrinel::testing

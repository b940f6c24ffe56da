#pragma once
// The input buffer of every push reader: the host appends slices of any size, the reader looks at
// the unread bytes from the front, consumes what it has read and takes payloads out as shared
// buffers. The unread bytes are bounded: an append that would pass the limit is refused whole, so
// a host that pushes without polling cannot grow the reader without end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/bytes.hpp"

namespace tavrinel {

class PushBuffer {
public:
    explicit PushBuffer(std::size_t limit) : limit_(limit) {}

    std::size_t limit() const { return limit_; }

    // Appends a copy of the bytes; false, appending nothing, when the unread bytes would then
    // pass the limit or the buffer was released.
    bool append(std::span<const std::uint8_t> bytes);

    // Bytes appended and not yet consumed.
    std::size_t size() const { return storage_.size() - head_; }
    bool empty() const { return size() == 0; }
    // The stream offset of the first unread byte: every byte consumed so far.
    std::uint64_t position() const { return consumed_; }

    // The first `count` unread bytes (at most size()) as one view, valid until the next append,
    // consume, take or release.
    std::span<const std::uint8_t> peek(std::size_t count) const;
    // Every unread byte as one view, valid as peek's.
    std::span<const std::uint8_t> unread() const { return peek(size()); }

    // Drops the first `count` unread bytes (at most size()).
    void consume(std::size_t count);
    // The first `count` unread bytes (at most size()) as a shared buffer, consumed.
    Bytes take(std::size_t count);

    // Frees everything held and refuses every later append: a reader that stopped for good keeps
    // nothing.
    void release();
    bool released() const { return released_; }

private:
    std::vector<std::uint8_t> storage_;
    std::size_t head_ = 0;  // storage_ before head_ is consumed
    std::uint64_t consumed_ = 0;
    std::size_t limit_;
    bool released_ = false;
};

}  // namespace tavrinel

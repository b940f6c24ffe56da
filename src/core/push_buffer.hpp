#pragma once
// The input buffer of every push reader: the host appends slices of any size, the reader looks at
// the unread bytes from the front, consumes what it has read and takes payloads out as shared
// buffers. The unread bytes are bounded: an append that would pass the limit is refused whole, so
// a host that pushes without polling cannot grow the reader without end.
//
// The bytes are held in chunks that are never written over while a payload shares them. Appending
// copies held bytes only to bring an unread tail, no longer than what was read before it, to the
// front of a new chunk; a file held whole until its index arrives costs its size, not the
// regrowths of one array. A payload that lies in one chunk is handed out as a slice of it, without
// a copy; only a view or a payload that crosses chunks is copied together (a payload into a heap
// block of its own, which the C interface hands over as it is). Consumed chunks wait in a short
// list to be written again once no payload shares them, so a reader that keeps up writes into
// warm memory and asks the allocator for nothing after its first chunks.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "core/bytes.hpp"

namespace tavrinel {

class PushBuffer {
public:
    explicit PushBuffer(std::size_t limit);

    std::size_t limit() const { return limit_; }

    // Appends a copy of the bytes not dropped by skip(); false, appending nothing, when the unread
    // bytes would then pass the limit or the buffer was released.
    bool append(std::span<const std::uint8_t> bytes);

    // The unread bytes there would be with `bytes` appended, those a pending skip drops not
    // counted (saturating): what a refused append would have held.
    std::uint64_t held_with(std::span<const std::uint8_t> bytes) const;

    // Bytes appended and not yet consumed.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The stream offset of the first unread byte: every byte consumed so far.
    std::uint64_t position() const { return consumed_; }
    // The stream offset just past the last byte appended.
    std::uint64_t end() const { return consumed_ + size_; }

    // The first `count` unread bytes (at most size()) as one view, valid until the next call of
    // any non-const member or of peek/view. Bytes that lie in several chunks are joined into one
    // chunk once, so viewing the same bytes again costs nothing.
    std::span<const std::uint8_t> peek(std::size_t count) const { return view(0, count); }
    // Every unread byte as one view, valid as peek's.
    std::span<const std::uint8_t> unread() const { return view(0, size()); }
    // The `count` unread bytes from `from` on (within size()) as one view, valid as peek's.
    std::span<const std::uint8_t> view(std::size_t from, std::size_t count) const;

    // Drops the first `count` unread bytes (at most size()).
    void consume(std::size_t count);
    // Drops the next `count` bytes of the stream: those held at once, the rest as they are
    // appended, so a region declared larger than the limit never has to be held.
    void skip(std::uint64_t count);
    // Bytes skip() still drops from what is appended next.
    std::uint64_t skipping() const { return skip_; }
    // The first `count` unread bytes (at most size()) as a shared buffer, consumed.
    Bytes take(std::size_t count);
    // The `count` unread bytes from `from` on (within size()) as a shared buffer, left unread: a
    // slice of the chunk that holds them, a copy when they cross chunks or are a small part of the
    // chunk still being written or of one larger than usual (so that a small payload kept by the
    // host keeps at most a chunk of the usual size alive).
    Bytes share(std::size_t from, std::size_t count);

    // Declares that the `count` bytes from stream offset `at` on will be taken as one payload:
    // they are gathered, as they arrive, into a heap block of their own (with those of them
    // already appended, when no chunk has been sealed over them), which take() and share() then
    // hand out whole, so that the C interface hands it over without a copy. Declarations are
    // followed in stream order; one that does not lie after the last, whose bytes are all held
    // already, or whose block would not fit in the limit beside what is held, is ignored.
    void expect(std::uint64_t at, std::size_t count);

    // Frees everything held and refuses every later append: a reader that stopped for good keeps
    // nothing.
    void release();
    bool released() const { return released_; }

private:
    struct Chunk {
        std::uint64_t start = 0;  // stream offset of its first byte
        Bytes bytes;
        bool block = false;  // a payload's heap block, or the part of it gathered so far
    };
    struct Expected {
        std::uint64_t at = 0;
        std::size_t count = 0;
    };

    // Index into chunks_ of the chunk holding stream offset `at` (which lies in a sealed chunk).
    std::size_t chunk_of(std::uint64_t at) const;
    // Moves the bytes written into the open chunk into the sealed chunks.
    void seal();
    // Starts gathering a block of `count` bytes from the write position on (the end of the
    // sealed chunks), the first `held` of them copied from `from`.
    void begin_gathering(std::size_t count, const std::uint8_t* from, std::size_t held);
    // Writes the front of `bytes` into the block being gathered; answers the rest.
    std::span<const std::uint8_t> gather(std::span<const std::uint8_t> bytes);
    // Gives up the block being gathered: what it holds stays a chunk, what follows goes to the
    // open chunk. Const for join(), which gives it up when it joins it.
    void stop_gathering() const;
    // Storage for a new open chunk of at least `capacity` bytes: a spare chunk's once nothing
    // else holds a slice of it and it is not much larger, else new.
    std::vector<std::uint8_t> new_chunk(std::size_t capacity);
    // Keeps a chunk no longer holding unread bytes for new_chunk(), the oldest spare going when
    // there are enough.
    void retire(Bytes&& chunk);
    // Appends the `count` bytes from stream offset `at` on to `out`, or writes them to `out`.
    void copy_out(std::uint64_t at, std::size_t count, std::vector<std::uint8_t>& out) const;
    void copy_out(std::uint64_t at, std::size_t count, std::uint8_t* out) const;
    // Calls piece(span) on each chunk's part of the `count` bytes from stream offset `at` on.
    template <class Piece>
    void for_each_piece(std::uint64_t at, std::size_t count, Piece&& piece) const;

    // Joins the chunks that hold [at, at + count) into one, so that the view and later views of
    // the same bytes need no copy; views change where bytes are held, never what they are.
    void join(std::uint64_t at, std::size_t count) const;

    // Sealed, in stream order; the first may be partly consumed.
    mutable std::deque<Chunk> chunks_;
    // Being written; its storage is reserved and never moves.
    mutable std::vector<std::uint8_t> open_;
    mutable std::uint64_t open_start_ = 0;  // stream offset of open_[0]
    std::vector<Bytes> spare_;  // consumed chunks, the last retired at the back, to be written again
    std::deque<Expected> expected_;  // payloads declared and not yet begun, in stream order
    // The block being gathered, whole (the last sealed chunk is the part gathered so far), where
    // it begins, where its next byte goes and how many are still to come.
    mutable Bytes gathering_;
    std::uint64_t gather_start_ = 0;
    mutable std::uint8_t* gather_at_ = nullptr;
    mutable std::size_t gather_left_ = 0;
    std::uint64_t consumed_ = 0;
    std::size_t size_ = 0;
    std::uint64_t skip_ = 0;  // only while nothing is held
    std::size_t limit_;
    bool released_ = false;
};

}  // namespace tavrinel

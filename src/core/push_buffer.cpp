#include "core/push_buffer.hpp"

#include <algorithm>
#include <cstring>

#include "core/fault.hpp"

namespace tavrinel {

namespace {

// Room reserved for a chunk: large enough that views and payloads seldom cross chunks, small
// enough that a chunk partly filled when it is sealed wastes little. The first chunks are
// smaller, doubling up to it, so that a short input costs little.
constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
constexpr std::size_t kFirstChunkBytes = std::size_t{4} << 10;

// A payload is handed out as a slice of its chunk when it is at least this part of the chunk;
// smaller ones are copied, so that a kept payload never holds more than this many times its size.
constexpr std::size_t kSliceFraction = 16;

}  // namespace

PushBuffer::PushBuffer(std::size_t limit) : next_chunk_(kFirstChunkBytes), limit_(limit) {}

bool PushBuffer::append(std::span<const std::uint8_t> bytes) {
    if (released_ || bytes.size() > limit_ - size_) return false;
    size_ += bytes.size();
    while (!bytes.empty()) {
        if (open_.capacity() == open_.size()) {
            seal();
            // A push larger than a chunk gets a chunk of its own size.
            open_.reserve(std::max(next_chunk_, bytes.size()));
            next_chunk_ = std::min(kChunkBytes, 2 * next_chunk_);
        }
        const std::size_t step = std::min(bytes.size(), open_.capacity() - open_.size());
        open_.insert(open_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(step));
        bytes = bytes.subspan(step);
    }
    return true;
}

void PushBuffer::seal() {
    if (open_.empty()) return;
    const std::size_t written = open_.size();
    chunks_.push_back({open_start_, Bytes::adopt(std::move(open_))});
    open_ = std::vector<std::uint8_t>();
    open_start_ += written;
}

std::size_t PushBuffer::chunk_of(std::uint64_t at) const {
    const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), at,
                                        [](std::uint64_t offset, const Chunk& chunk) { return offset < chunk.start; });
    TAV_CHECK(after != chunks_.begin());
    return static_cast<std::size_t>(after - chunks_.begin()) - 1;
}

void PushBuffer::copy_out(std::uint64_t at, std::span<std::uint8_t> out) const {
    std::size_t index = at < open_start_ ? chunk_of(at) : chunks_.size();
    while (!out.empty()) {
        const bool open = index == chunks_.size();
        const std::uint64_t start = open ? open_start_ : chunks_[index].start;
        const std::span<const std::uint8_t> held = open ? std::span<const std::uint8_t>(open_) : chunks_[index].bytes.span();
        const auto offset = static_cast<std::size_t>(at - start);
        TAV_CHECK(offset < held.size());
        const std::size_t step = std::min(out.size(), held.size() - offset);
        std::memcpy(out.data(), held.data() + offset, step);
        out = out.subspan(step);
        at += step;
        ++index;
    }
}

std::span<const std::uint8_t> PushBuffer::view(std::size_t from, std::size_t count) const {
    TAV_CHECK(from <= size_ && count <= size_ - from);
    if (count == 0) return {};
    const std::uint64_t at = consumed_ + from;
    if (at >= open_start_) return std::span<const std::uint8_t>(open_).subspan(static_cast<std::size_t>(at - open_start_), count);
    const Chunk& chunk = chunks_[chunk_of(at)];
    const auto offset = static_cast<std::size_t>(at - chunk.start);
    if (count <= chunk.bytes.size() - offset) return chunk.bytes.span().subspan(offset, count);
    joined_.resize(count);
    copy_out(at, joined_);
    return joined_;
}

Bytes PushBuffer::share(std::size_t from, std::size_t count) {
    TAV_CHECK(from <= size_ && count <= size_ - from);
    if (count == 0) return {};
    const std::uint64_t at = consumed_ + from;
    // Bytes still in the open chunk are sealed first when they would be sliced.
    if (at >= open_start_ && count * kSliceFraction >= open_.size()) seal();
    if (at < open_start_) {
        const Chunk& chunk = chunks_[chunk_of(at)];
        const auto offset = static_cast<std::size_t>(at - chunk.start);
        if (count <= chunk.bytes.size() - offset && count * kSliceFraction >= chunk.bytes.size()) {
            return chunk.bytes.slice(offset, count);
        }
    }
    std::vector<std::uint8_t> copy(count);
    copy_out(at, copy);
    return Bytes::adopt(std::move(copy));
}

void PushBuffer::consume(std::size_t count) {
    TAV_CHECK(count <= size_);
    consumed_ += count;
    size_ -= count;
    while (!chunks_.empty() && chunks_.front().start + chunks_.front().bytes.size() <= consumed_) chunks_.pop_front();
    if (size_ == 0 && consumed_ >= open_start_) {
        // Nothing unread: the open chunk's room is written again from its start.
        open_.clear();
        open_start_ = consumed_;
    }
    if (joined_.capacity() > kChunkBytes) std::vector<std::uint8_t>().swap(joined_);
}

Bytes PushBuffer::take(std::size_t count) {
    Bytes taken = share(0, count);
    consume(count);
    return taken;
}

void PushBuffer::release() {
    consumed_ += size_;
    size_ = 0;
    chunks_.clear();
    std::vector<std::uint8_t>().swap(open_);
    std::vector<std::uint8_t>().swap(joined_);
    open_start_ = consumed_;
    released_ = true;
}

}  // namespace tavrinel

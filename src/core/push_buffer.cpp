#include "core/push_buffer.hpp"

#include <algorithm>
#include <cstring>

#include "core/fault.hpp"
#include "core/saturating.hpp"

namespace tavrinel {

namespace {

// Room reserved for a chunk: large enough that views and payloads seldom cross chunks (a payload
// that does is copied), small enough that a chunk partly filled when it is sealed wastes little
// next to what is held. A reader that holds little gets chunks as small as what it holds, down to
// the smallest.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kFirstChunkBytes = std::size_t{4} << 10;
// Up to this much held, the bytes stay in one array.
constexpr std::size_t kOneArrayBytes = std::size_t{256} << 10;
// Payloads declared ahead and not yet begun, at most: what a reader that keeps up declares.
constexpr std::size_t kMaxExpected = 4096;
// Consumed chunks kept for writing again: enough for a reader that keeps up to write only into
// memory it wrote before, few enough that an idle reader holds little.
constexpr std::size_t kSpareChunks = 4;

// A payload in the open chunk is sliced out of it (sealing it) only when it is at least this part
// of it, so that small payloads do not cut a reader that keeps up into small chunks; and a
// payload in a chunk larger than usual (one push of its own) only when it is at least this part
// of that chunk, so that a kept payload never holds more than a usual chunk or this many times
// its size.
constexpr std::size_t kSliceFraction = 16;

}  // namespace

PushBuffer::PushBuffer(std::size_t limit) : limit_(limit) {}

bool PushBuffer::append(std::span<const std::uint8_t> bytes) {
    const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size()));
    if (released_ || bytes.size() - dropped > limit_ - size_) return false;
    if (dropped > 0) {
        // Nothing is held while bytes are skipped: the dropped ones only move the stream on.
        skip_ -= dropped;
        consumed_ += dropped;
        open_start_ = consumed_;
        bytes = bytes.subspan(dropped);
        if (gather_left_ > 0) stop_gathering();
    }
    size_ += bytes.size();
    if (chunks_.empty() && size_ <= kOneArrayBytes && expected_.empty() && gather_left_ == 0) {
        // Little held: one array, its consumed front dropped once it is no less than the rest, so
        // each byte moves a bounded number of times.
        const auto consumed = static_cast<std::size_t>(consumed_ - open_start_);
        if (consumed > 0 && consumed >= open_.size() - consumed) {
            open_.erase(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(consumed));
            open_start_ = consumed_;
        }
        // After a seal the array starts again in a spare chunk when one fits; it grows as an
        // array does, leaving its old storage to the allocator.
        if (open_.capacity() == 0) open_ = new_chunk(size_);
        open_.insert(open_.end(), bytes.begin(), bytes.end());
        return true;
    }
    while (!bytes.empty()) {
        if (gather_left_ > 0) {
            bytes = gather(bytes);
            continue;
        }
        const std::uint64_t at = open_start_ + open_.size();
        while (!expected_.empty() && expected_.front().at < at) expected_.pop_front();
        if (!expected_.empty() && expected_.front().at == at) {
            const Expected next = expected_.front();
            expected_.pop_front();
            // Its whole block beside what is held stays within the limit, whatever it declares.
            if (next.count <= limit_ - std::min(limit_, size_)) begin_gathering(next.count, nullptr, 0);
            continue;
        }
        if (open_.capacity() == open_.size()) {
            seal();
            // What is still unread lies in the sealed chunks. When no more of them is unread than
            // read, it moves to the front of the new chunk, so that the payload it begins does not
            // cross into the new chunk (and get copied whole when taken), and the old chunks go;
            // each byte moved is paid for by one consumed, as in the single array.
            const std::size_t held = size_ - bytes.size();
            const std::size_t read = chunks_.empty() ? 0 : static_cast<std::size_t>(consumed_ - chunks_.front().start);
            // A payload's block stays where it is, to be handed out whole.
            const bool blocks = std::any_of(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return c.block; });
            const std::size_t carried = held > 0 && held <= read && !blocks ? held : 0;
            // Sized by what is held: a reader that keeps up writes small chunks, one that holds
            // much writes large ones; a push larger than a chunk gets a chunk of its own size.
            open_ = new_chunk(std::max(std::clamp(size_, kFirstChunkBytes, kChunkBytes), carried + bytes.size()));
            if (carried > 0) {
                copy_out(consumed_, carried, open_);
                open_start_ = consumed_;
                retire(std::move(chunks_.back().bytes));
                chunks_.clear();
            }
        }
        std::size_t step = std::min(bytes.size(), open_.capacity() - open_.size());
        if (!expected_.empty()) step = static_cast<std::size_t>(std::min<std::uint64_t>(step, expected_.front().at - at));
        open_.insert(open_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(step));
        bytes = bytes.subspan(step);
    }
    return true;
}

std::uint64_t PushBuffer::held_with(std::span<const std::uint8_t> bytes) const {
    const std::uint64_t kept = bytes.size() - std::min<std::uint64_t>(skip_, bytes.size());
    return saturating_add(std::uint64_t{size_}, kept);
}

void PushBuffer::seal() {
    if (open_.empty()) return;
    const std::size_t written = open_.size();
    chunks_.push_back({open_start_, Bytes::adopt(std::move(open_))});
    open_ = std::vector<std::uint8_t>();
    open_start_ += written;
}

void PushBuffer::expect(std::uint64_t at, std::size_t count) {
    const std::uint64_t written = end();
    if (released_ || skip_ > 0 || count == 0 || at < consumed_ || count > limit_ || at + count <= written) return;
    const std::uint64_t after = !expected_.empty() ? expected_.back().at + expected_.back().count
                                : gather_left_ > 0  ? gather_start_ + gathering_.size()
                                                    : 0;
    if (at < after) return;
    if (at >= written) {
        if (expected_.size() < kMaxExpected) expected_.push_back({at, count});
        return;
    }
    // Begun already: the bytes it has leave the open chunk for the block, unless they lie in a
    // sealed chunk (which a payload may share), or the block would pass the limit beside what is
    // held.
    if (!expected_.empty() || gather_left_ > 0 || at < open_start_ || count - (written - at) > limit_ - size_) return;
    const auto held = static_cast<std::size_t>(written - at);
    begin_gathering(count, open_.data() + (open_.size() - held), held);
}

void PushBuffer::begin_gathering(std::size_t count, const std::uint8_t* from, std::size_t held) {
    HeapBlock block(count);
    if (held > 0) std::memcpy(block.data(), from, held);
    gather_at_ = block.data() + held;
    gather_left_ = count - held;
    gathering_ = Bytes::adopt(std::move(block));
    gather_start_ = open_start_ + open_.size() - held;
    // What the open chunk holds before the block is sealed into a chunk of its own.
    open_.resize(open_.size() - held);
    seal();
    if (held > 0) chunks_.push_back({gather_start_, gathering_.slice(0, held), true});
    open_start_ = gather_start_ + held;
}

std::span<const std::uint8_t> PushBuffer::gather(std::span<const std::uint8_t> bytes) {
    const std::size_t step = std::min(bytes.size(), gather_left_);
    std::memcpy(gather_at_, bytes.data(), step);
    gather_at_ += step;
    gather_left_ -= step;
    const std::size_t gathered = gathering_.size() - gather_left_;
    Bytes part = gathering_.slice(0, gathered);
    if (gather_left_ == 0) stop_gathering();  // complete: the chunk becomes the only holder
    if (gathered == step) {
        chunks_.push_back({gather_start_, std::move(part), true});
    } else {
        chunks_.back().bytes = std::move(part);
    }
    open_start_ += step;
    return bytes.subspan(step);
}

void PushBuffer::stop_gathering() const {
    gathering_ = Bytes();
    gather_at_ = nullptr;
    gather_left_ = 0;
}

std::vector<std::uint8_t> PushBuffer::new_chunk(std::size_t capacity) {
    // The smallest spare that fits, the one retired last among equals (its bytes are the
    // likeliest still in the caches), so that a reader asking for the sizes it asked for before
    // gets back the chunks it had. One that fits but is still shared goes (its other holders keep
    // it as long as they need); one that does not fit waits for a request it fits.
    for (;;) {
        std::size_t best = spare_.size();
        for (std::size_t i = spare_.size(); i-- > 0;) {
            const std::size_t room = spare_[i].storage_capacity();
            if (room < capacity || room > std::max(capacity, kChunkBytes)) continue;
            if (best == spare_.size() || room < spare_[best].storage_capacity()) best = i;
        }
        if (best == spare_.size()) break;
        std::vector<std::uint8_t> chunk = Bytes::reclaim(std::move(spare_[best]));
        spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(best));
        if (chunk.capacity() > 0) return chunk;
    }
    std::vector<std::uint8_t> chunk;
    chunk.reserve(capacity);
    return chunk;
}

void PushBuffer::retire(Bytes&& chunk) {
    // Only a chunk of the usual size waits to be written again; a larger one goes now.
    if (chunk.size() > kChunkBytes) return;
    if (spare_.size() == kSpareChunks) spare_.erase(spare_.begin());
    spare_.push_back(std::move(chunk));
}

std::size_t PushBuffer::chunk_of(std::uint64_t at) const {
    const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), at,
                                        [](std::uint64_t offset, const Chunk& chunk) { return offset < chunk.start; });
    TAV_CHECK(after != chunks_.begin());
    return static_cast<std::size_t>(after - chunks_.begin()) - 1;
}

template <class Piece>
void PushBuffer::for_each_piece(std::uint64_t at, std::size_t count, Piece&& piece) const {
    std::size_t index = at < open_start_ ? chunk_of(at) : chunks_.size();
    while (count > 0) {
        const bool open = index == chunks_.size();
        const std::uint64_t start = open ? open_start_ : chunks_[index].start;
        const std::span<const std::uint8_t> held = open ? std::span<const std::uint8_t>(open_) : chunks_[index].bytes.span();
        const auto offset = static_cast<std::size_t>(at - start);
        TAV_CHECK(offset < held.size());
        const std::size_t step = std::min(count, held.size() - offset);
        piece(held.subspan(offset, step));
        count -= step;
        at += step;
        ++index;
    }
}

void PushBuffer::copy_out(std::uint64_t at, std::size_t count, std::vector<std::uint8_t>& out) const {
    out.reserve(out.size() + count);
    for_each_piece(at, count, [&](std::span<const std::uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
}

void PushBuffer::copy_out(std::uint64_t at, std::size_t count, std::uint8_t* out) const {
    for_each_piece(at, count, [&](std::span<const std::uint8_t> piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    });
}

std::span<const std::uint8_t> PushBuffer::view(std::size_t from, std::size_t count) const {
    TAV_CHECK(from <= size_ && count <= size_ - from);
    if (count == 0) return {};
    const std::uint64_t at = consumed_ + from;
    if (at < open_start_) {
        const Chunk* chunk = &chunks_[chunk_of(at)];
        if (count > chunk->bytes.size() - static_cast<std::size_t>(at - chunk->start)) {
            join(at, count);
            if (at < open_start_) chunk = &chunks_[chunk_of(at)];
        }
        if (at < open_start_) {
            return chunk->bytes.span().subspan(static_cast<std::size_t>(at - chunk->start), count);
        }
    }
    return std::span<const std::uint8_t>(open_).subspan(static_cast<std::size_t>(at - open_start_), count);
}

void PushBuffer::join(std::uint64_t at, std::size_t count) const {
    const std::size_t first = chunk_of(at);
    const std::uint64_t start = chunks_[first].start;
    const std::uint64_t end = at + count;
    if (end > open_start_) {
        // Into the open chunk: it takes the sealed chunks' bytes in front of its own, with room to
        // grow as an array does.
        const std::size_t total = static_cast<std::size_t>(open_start_ + open_.size() - start);
        std::vector<std::uint8_t> joined;
        joined.reserve(std::max({2 * total, open_.capacity(), kFirstChunkBytes}));
        for (std::size_t i = first; i < chunks_.size(); ++i) {
            const auto bytes = chunks_[i].bytes.span();
            joined.insert(joined.end(), bytes.begin(), bytes.end());
        }
        joined.insert(joined.end(), open_.begin(), open_.end());
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first), chunks_.end());
        open_ = std::move(joined);
        open_start_ = start;
        return;
    }
    std::size_t last = first;
    while (chunks_[last].start + chunks_[last].bytes.size() < end) ++last;
    std::vector<std::uint8_t> joined;
    for (std::size_t i = first; i <= last; ++i) {
        const auto bytes = chunks_[i].bytes.span();
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    // The block being gathered, joined, is given up: what follows it goes to the open chunk.
    if (gather_left_ > 0 && last + 1 == chunks_.size()) stop_gathering();
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(first + 1),
                  chunks_.begin() + static_cast<std::ptrdiff_t>(last + 1));
    chunks_[first] = {chunks_[first].start, Bytes::adopt(std::move(joined)), false};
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
        const bool usual = chunk.bytes.size() <= kChunkBytes;
        if (count <= chunk.bytes.size() - offset && (usual || count * kSliceFraction >= chunk.bytes.size())) {
            return chunk.bytes.slice(offset, count);
        }
    }
    // A block of exactly its size, which the C interface hands over as it is.
    HeapBlock copy(count);
    copy_out(at, count, copy.data());
    return Bytes::adopt(std::move(copy));
}

void PushBuffer::consume(std::size_t count) {
    TAV_CHECK(count <= size_);
    consumed_ += count;
    size_ -= count;
    while (!chunks_.empty() && chunks_.front().start + chunks_.front().bytes.size() <= consumed_) {
        // A block is never written again: it goes, or stays with the payload that holds it.
        if (!chunks_.front().block) retire(std::move(chunks_.front().bytes));
        chunks_.pop_front();
    }
    // A block the reader consumed into is not taken whole.
    if (gather_left_ > 0 && consumed_ > gather_start_) stop_gathering();
    if (size_ == 0 && consumed_ >= open_start_) {
        // Nothing unread: the open chunk's room is written again from its start.
        open_.clear();
        open_start_ = consumed_;
    }
}

void PushBuffer::skip(std::uint64_t count) {
    const auto now = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_));
    consume(now);
    skip_ = count - now;
}

Bytes PushBuffer::take(std::size_t count) {
    Bytes taken = share(0, count);
    consume(count);
    return taken;
}

void PushBuffer::release() {
    consumed_ += size_;
    size_ = 0;
    skip_ = 0;
    chunks_.clear();
    spare_.clear();
    expected_.clear();
    stop_gathering();
    std::vector<std::uint8_t>().swap(open_);
    open_start_ = consumed_;
    released_ = true;
}

}  // namespace tavrinel

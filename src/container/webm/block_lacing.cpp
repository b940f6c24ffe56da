/*
 * Turns block data into a header and a list of frame ranges without copying any payload.
 * read_block_layout() reads the header, lets the lacing's reader append sizes with offset 0, and
 * then place_frames() fills in the offsets and adds the last frame. One cursor runs through all
 * these steps, so when the sizes are done it stands on the first payload byte.
 * parse_block_lacing() uses the same layout and copies each range out.
 */
#include "container/webm/block_lacing.hpp"

#include <algorithm>
#include <limits>

#include "core/byte_reader.hpp"
#include "container/webm/ebml_reader.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::webm {

namespace {


// The values are the two lacing bits of the flags byte, so the cast in read_block_layout() covers
// all four cases.
enum class Lacing : std::uint8_t { None = 0, Xiph = 1, Fixed = 2, Ebml = 3 };

std::optional<std::uint64_t> take_vint(ByteReader& cursor, std::span<const std::uint8_t> data) {
    // The cursor must run over this same `data`, as its offset picks where the VINT starts. It
    // moves only on success.
    const auto vint = read_vint(data.subspan(cursor.offset()));
    if (!vint) return std::nullopt;
    (void)cursor.take(vint->length);
    return vint->value;
}

// Xiph: each size is the sum of bytes up to and including the first one below 255.
bool read_xiph_sizes(ByteReader& cursor, std::size_t count, std::vector<LaceFrame>& frames) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t size = 0;
        for (;;) {
            const auto byte = cursor.u8();
            if (!byte) return false;
            if (size > std::numeric_limits<std::uint64_t>::max() - *byte) return false;
            size += *byte;
            // A size that is a multiple of 255 needs a closing 0: bytes 255, 0 give 255, and 255,
            // 255, 10 give 520.
            if (*byte != 255) break;
        }
        // Held at the size_t limit instead of being cut down, so an oversized value cannot turn
        // into a small one that would fit.
        frames.push_back({0, static_cast<std::size_t>(std::min<std::uint64_t>(
                                 size, std::numeric_limits<std::size_t>::max()))});
    }
    return true;
}

// EBML: the first size as a VINT, each next one as a signed difference to the one before.
bool read_ebml_sizes(ByteReader& cursor, std::span<const std::uint8_t> data, std::size_t count,
                     std::vector<LaceFrame>& frames) {
    constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 63;
    const auto first = take_vint(cursor, data);
    if (!first || *first >= kSizeLimit) return false;
    auto size = static_cast<std::int64_t>(*first);
    frames.push_back({0, static_cast<std::size_t>(size)});
    for (std::size_t i = 1; i < count; ++i) {
        const auto raw = read_vint(data.subspan(cursor.offset()));
        if (!raw) return false;
        (void)cursor.take(raw->length);
        // The bias centres the unsigned value on zero and depends on the VINT's length: 63 for one
        // byte, 8191 for two. A one-byte value of 60 after a frame of 500 means 60 - 63 = -3, so
        // the next size is 497.
        const auto bias = static_cast<std::int64_t>((std::uint64_t{1} << (7 * raw->length - 1)) - 1);
        const std::int64_t difference = static_cast<std::int64_t>(raw->value) - bias;
        // `size` carries over from frame to frame, so a difference that takes it below zero ends
        // the parse.
        if (__builtin_add_overflow(size, difference, &size) || size < 0) return false;
        if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max()) return false;
        frames.push_back({0, static_cast<std::size_t>(size)});
    }
    return true;
}

// The sizes of the first `count` frames per the lacing; the last frame is what is left.
bool read_lace_sizes(Lacing lacing, ByteReader& cursor, std::span<const std::uint8_t> data,
                     std::size_t count, std::vector<LaceFrame>& frames) {
    switch (lacing) {
        case Lacing::Xiph: return read_xiph_sizes(cursor, count, frames);
        case Lacing::Ebml: return read_ebml_sizes(cursor, data, count, frames);
        case Lacing::Fixed: {
            // `count` leaves out the last frame, hence the + 1. With count 2 and 300 bytes left
            // each frame gets 100; 301 bytes do not divide evenly and are refused.
            const std::size_t each = cursor.remaining() / (count + 1);
            if (each * (count + 1) != cursor.remaining()) return false;
            frames.assign(count, LaceFrame{0, each});
            return true;
        }
        case Lacing::None: break;
    }
    return false;
}

// Lays the sized frames back to back from `start`, and the last one over what is left.
bool place_frames(std::size_t start, std::size_t end, std::vector<LaceFrame>& frames) {
    std::size_t at = start;
    for (LaceFrame& frame : frames) {
        // `at` never passes `end`, so the subtraction cannot wrap. From start 5 to end 100, sizes
        // 10 and 20 land at 5 and 15, and the last frame takes 65 bytes at 35; it may also be
        // empty.
        if (frame.size > end - at) return false;
        frame.offset = at;
        at += frame.size;
    }
    frames.push_back({at, end - at});
    return true;
}

}  // namespace

std::int64_t block_timecode(std::int64_t base, std::int16_t relative) {
    return saturating_add(base, std::int64_t{relative});
}

std::optional<BlockHeader> read_block_layout(std::span<const std::uint8_t> data,
                                             std::vector<LaceFrame>& frames) {
    frames.clear();
    ByteReader cursor(data);
    const auto track_number = take_vint(cursor, data);
    if (!track_number) return std::nullopt;
    const auto timecode = cursor.be16();
    const auto flags = cursor.u8();
    if (!timecode || !flags) return std::nullopt;
    // The cast makes the 16 bits signed, so FFFE is -2 and a block can lie before its Cluster's
    // timecode.
    const BlockHeader header{*track_number, static_cast<std::int16_t>(*timecode), *flags};

    // Flags 0x84 give (0x84 >> 1) & 3 = 2, fixed-size lacing.
    const auto lacing = static_cast<Lacing>((*flags >> 1) & 3);
    if (lacing != Lacing::None) {
        const auto count = cursor.u8();  // frames - 1
        if (!count) return std::nullopt;
        // A count byte of 0 means a single frame with no sizes stored; the EBML reader would
        // otherwise take payload bytes for its first size.
        if (*count != 0 && !read_lace_sizes(lacing, cursor, data, *count, frames)) {
            frames.clear();
            return std::nullopt;
        }
    }
    if (!place_frames(cursor.offset(), data.size(), frames)) {
        frames.clear();
        return std::nullopt;
    }
    return header;
}

std::optional<ParsedBlock> parse_block_lacing(std::span<const std::uint8_t> data,
                                              std::int64_t cluster_timecode) {
    std::vector<LaceFrame> layout;
    const auto header = read_block_layout(data, layout);
    if (!header) return std::nullopt;
    ParsedBlock block{header->track_number, block_timecode(cluster_timecode, header->relative_timecode),
                      header->flags, {}};
    block.frames.reserve(layout.size());
    for (const LaceFrame& frame : layout) {
        block.frames.push_back(Bytes::copy_of(data.subspan(frame.offset, frame.size)));
    }
    return block;
}

}  // namespace tavrinel::container::webm

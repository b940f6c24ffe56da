/*
 * Reads a page in two stages: its size is first worked out from the header and lacing values with
 * nothing consumed, then the whole page is checked and cut into packets. The tail of an unfinished
 * packet waits in partial_, with partial_pending_ set, and the next page must agree with that
 * state through its continued flag. One reader therefore has to see the pages in order. The input
 * moves on only after the page has been read without error.
 */
#include "container/ogg/ogg_page_reader.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "container/ogg/ogg_crc.hpp"
#include "container/ogg/ogg_page.hpp"
#include "core/byte_reader.hpp"

namespace tavrinel::container::ogg {
namespace {

constexpr std::string_view kCapturePattern = "OggS";

// The checksum is taken with its own four-byte field read as zero, so it runs over the bytes
// before the field, four zeros, then the bytes after it. The page must reach past that field.
std::uint32_t page_crc(std::span<const std::uint8_t> page) {
    constexpr std::uint8_t kZeroField[4] = {};
    std::uint32_t crc = ogg_crc_update(0, page.first(kCrcOffset));
    crc = ogg_crc_update(crc, kZeroField);
    return ogg_crc_update(crc, page.subspan(kCrcOffset + 4));
}

}  // namespace

Result<bool, OggError> OggPageReader::read_page(PushBuffer& input,
                                                std::vector<OggPagePacket>& packets) {
    const auto size = complete_page_size(input.unread());
    if (!size) return Err{size.error()};
    if (!*size) return false;
    // Packets the caller already had in the vector survive a failure, which cuts it back to this
    // size.
    const std::size_t before = packets.size();
    const auto read = read_packets(input.peek(**size), packets);
    if (!read) {
        // Only the vector is rolled back: partial_ and partial_pending_ may already have changed,
        // and the page stays at the front of the input.
        packets.resize(before);
        return Err{read.error()};
    }
    input.consume(**size);
    return true;
}

Result<std::optional<std::size_t>, OggError> OggPageReader::complete_page_size(
    std::span<const std::uint8_t> input) {
    const auto incomplete = std::optional<std::size_t>{};
    if (input.size() < kPageHeaderSize) return incomplete;
    if (!std::ranges::equal(input.first(4), kCapturePattern)) {
        return Err{OggError::bad_capture_pattern()};
    }
    if (input[kVersionOffset] != 0) {
        return Err{OggError::unsupported_version(input[kVersionOffset])};
    }
    // Both the lacing table and the body must have arrived before a size is given. Lacing values
    // 255, 255 and 10 make a body of 520 bytes, so the page takes kPageHeaderSize + 3 + 520.
    const std::size_t segments = input[kSegmentCountOffset];
    if (input.size() < kPageHeaderSize + segments) return incomplete;
    std::size_t body = 0;
    for (const std::uint8_t lacing : input.subspan(kPageHeaderSize, segments)) body += lacing;
    const std::size_t size = kPageHeaderSize + segments + body;
    if (input.size() < size) return incomplete;
    return std::optional<std::size_t>(size);
}

Status<OggError> OggPageReader::read_packets(std::span<const std::uint8_t> page,
                                             std::vector<OggPagePacket>& packets) {
    const std::uint8_t header_type = page[kHeaderTypeOffset];
    const bool continued = (header_type & kContinuedPacket) != 0;
    // A continued page needs a waiting packet and a fresh page needs none, so a stream entered in
    // the middle of a packet is refused.
    if (continued != partial_pending_) return Err{OggError::continuation_mismatch(continued)};
    const std::uint32_t claimed = load_le32(page, kCrcOffset);
    const std::uint32_t computed = page_crc(page);
    if (claimed != computed) return Err{OggError::crc_mismatch(claimed, computed)};

    const std::size_t segments = page[kSegmentCountOffset];
    const auto lacing = page.subspan(kPageHeaderSize, segments);
    // A value below kSegmentMax ends a packet, so kSegmentMax, 10, 0, kSegmentMax counts two
    // packets, the second one empty, and leaves an unfinished tail.
    const auto count = static_cast<std::uint32_t>(
        std::ranges::count_if(lacing, [](std::uint8_t value) { return value < kSegmentMax; }));
    OggPagePacket shape;
    shape.granule_position = static_cast<std::int64_t>(load_le64(page, kGranuleOffset));
    shape.serial = load_le32(page, kSerialOffset);
    shape.count = count;
    shape.beginning_of_stream = (header_type & kBeginningOfStream) != 0;
    shape.end_of_stream = (header_type & kEndOfStream) != 0;

    std::size_t at = kPageHeaderSize + segments;  // start of the packet being read
    std::size_t length = 0;
    std::uint32_t index = 0;
    for (const std::uint8_t value : lacing) {
        length += value;
        if (value == kSegmentMax) continue;
        OggPagePacket packet = shape;
        packet.index = index++;
        if (partial_pending_) {
            if (auto joined = join_partial(page.subspan(at, length)); !joined) return joined;
            packet.data = Bytes::adopt(std::move(partial_));
            // A moved-from vector has no specified content, and join_partial needs an empty one
            // for the next packet.
            partial_ = {};
            partial_pending_ = false;
        } else {
            packet.data = Bytes::copy_of(page.subspan(at, length));
        }
        packets.push_back(std::move(packet));
        at += length;
        length = 0;
    }
    // The loop leaves at and length describing the unfinished tail. On a page made up wholly of
    // kSegmentMax values that is the entire body, added to whatever partial_ already holds.
    if (!lacing.empty() && lacing.back() == kSegmentMax) {
        if (auto joined = join_partial(page.subspan(at, length)); !joined) return joined;
        partial_pending_ = true;
    }
    return {};
}

Status<OggError> OggPageReader::join_partial(std::span<const std::uint8_t> piece) {
    // partial_ stays within the limit, so this subtraction cannot wrap, whereas the check comes
    // before the insert to keep it so.
    if (piece.size() > kMaxJoinedPacketSize - partial_.size()) {
        return Err{OggError::joined_packet_too_large(kMaxJoinedPacketSize)};
    }
    partial_.insert(partial_.end(), piece.begin(), piece.end());
    return {};
}

}  // namespace tavrinel::container::ogg

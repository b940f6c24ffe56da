#include "container/ogg/ogg_demuxer.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "container/ogg/ogg_crc.hpp"
#include "container/ogg/ogg_page.hpp"

namespace tavrinel::container::ogg {
namespace {

constexpr std::string_view kCapturePattern = "OggS";

std::uint32_t page_crc(std::span<const std::uint8_t> page) {
    constexpr std::uint8_t kZeroField[4] = {};
    std::uint32_t crc = ogg_crc_update(0, page.first(kCrcOffset));
    crc = ogg_crc_update(crc, kZeroField);
    return ogg_crc_update(crc, page.subspan(kCrcOffset + 4));
}

}  // namespace

void OggDemuxer::push_bytes(std::span<const std::uint8_t> bytes) {
    if (error_) return;  // nothing after a malformed page will ever be read
    if (input_.empty()) {
        // Read straight from the caller's bytes; keep only an unfinished page.
        const std::size_t consumed = read_pages(bytes);
        if (!error_) {
            input_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(consumed), bytes.end());
        }
        return;
    }
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    const std::size_t consumed = read_pages(input_);
    if (error_) {
        input_ = {};
    } else {
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
}

Result<std::optional<OggPagePacket>, OggError> OggDemuxer::poll_packet() {
    if (!packets_.empty()) {
        OggPagePacket packet = std::move(packets_.front());
        packets_.pop_front();
        return std::optional(std::move(packet));
    }
    if (error_) return Err{*error_};
    return std::optional<OggPagePacket>();
}

std::size_t OggDemuxer::read_pages(std::span<const std::uint8_t> input) {
    std::size_t consumed = 0;
    while (!error_) {
        const auto rest = input.subspan(consumed);
        const auto size = complete_page_size(rest);
        if (!size) break;
        read_page(rest.first(*size));
        if (!error_) consumed += *size;
    }
    return consumed;
}

std::optional<std::size_t> OggDemuxer::complete_page_size(std::span<const std::uint8_t> input) {
    if (input.size() < kPageHeaderSize) return std::nullopt;
    if (!std::ranges::equal(input.first(4), kCapturePattern)) {
        error_ = OggError::bad_capture_pattern();
        return std::nullopt;
    }
    if (input[kVersionOffset] != 0) {
        error_ = OggError::unsupported_version(input[kVersionOffset]);
        return std::nullopt;
    }
    const std::size_t segments = input[kSegmentCountOffset];
    if (input.size() < kPageHeaderSize + segments) return std::nullopt;
    std::size_t body = 0;
    for (const std::uint8_t lacing : input.subspan(kPageHeaderSize, segments)) body += lacing;
    const std::size_t size = kPageHeaderSize + segments + body;
    if (input.size() < size) return std::nullopt;
    return size;
}

void OggDemuxer::read_page(std::span<const std::uint8_t> page) {
    const std::uint8_t header_type = page[kHeaderTypeOffset];
    const bool continued = (header_type & kContinuedPacket) != 0;
    if (continued != partial_pending_) {
        error_ = OggError::continuation_mismatch(continued);
        return;
    }
    const auto claimed = static_cast<std::uint32_t>(read_le(page, kCrcOffset, 4));
    const std::uint32_t computed = page_crc(page);
    if (claimed != computed) {
        error_ = OggError::crc_mismatch(claimed, computed);
        return;
    }

    const std::size_t segments = page[kSegmentCountOffset];
    const auto lacing = page.subspan(kPageHeaderSize, segments);
    const auto count = static_cast<std::uint32_t>(
        std::ranges::count_if(lacing, [](std::uint8_t value) { return value < kSegmentMax; }));
    OggPagePacket shape;
    shape.granule_position = static_cast<std::int64_t>(read_le(page, kGranuleOffset, 8));
    shape.serial = static_cast<std::uint32_t>(read_le(page, kSerialOffset, 4));
    shape.count = count;
    shape.beginning_of_stream = (header_type & kBeginningOfStream) != 0;
    shape.end_of_stream = (header_type & kEndOfStream) != 0;

    // The page's packets are queued only once the whole page has been read without error.
    std::vector<OggPagePacket> read;
    std::size_t at = kPageHeaderSize + segments;  // start of the packet being read
    std::size_t length = 0;
    for (const std::uint8_t value : lacing) {
        length += value;
        if (value == kSegmentMax) continue;
        OggPagePacket packet = shape;
        packet.index = static_cast<std::uint32_t>(read.size());
        if (partial_pending_) {
            if (!join_partial(page.subspan(at, length))) return;
            packet.data = Bytes::adopt(std::move(partial_));
            partial_ = {};
            partial_pending_ = false;
        } else {
            packet.data = Bytes::copy_of(page.subspan(at, length));
        }
        read.push_back(std::move(packet));
        at += length;
        length = 0;
    }
    if (!lacing.empty() && lacing.back() == kSegmentMax) {
        if (!join_partial(page.subspan(at, length))) return;
        partial_pending_ = true;
    }
    std::ranges::move(read, std::back_inserter(packets_));
}

bool OggDemuxer::join_partial(std::span<const std::uint8_t> piece) {
    if (piece.size() > kMaxJoinedPacketSize - partial_.size()) {
        error_ = OggError::joined_packet_too_large(kMaxJoinedPacketSize);
        return false;
    }
    partial_.insert(partial_.end(), piece.begin(), piece.end());
    return true;
}

}  // namespace tavrinel::container::ogg

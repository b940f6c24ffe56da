/*
 * Lays out each packet as one complete page at the end of output_, filling in the checksum last
 * because it covers the other bytes. The serial number, sequence number and first-page flag carry
 * over between calls and take_bytes leaves them alone, so collecting output midway doesn't break
 * the stream.
 */
#include "container/ogg/ogg_muxer.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "container/ogg/ogg_crc.hpp"
#include "container/ogg/ogg_page.hpp"
#include "core/byte_writer.hpp"
#include "core/saturating.hpp"

namespace tavrinel::container::ogg {

Status<OggError> OggMuxer::write_packet(const MediaPacket& packet) {
    const std::span<const std::uint8_t> data = packet.payload.span();
    // Checked before any state changes, so a refused packet uses up no sequence number. The limit
    // also keeps the segment count within its one byte.
    if (data.size() > kMaxPacketInOnePage) return Err{OggError::packet_too_large(data.size())};

    // A lacing value below 255 must end the packet, so an exact multiple needs an extra 0: 600
    // bytes give 255, 255, 90, while 255 bytes give 255, 0 and an empty packet a single 0.
    const std::size_t segments = data.size() / 255 + 1;
    const std::size_t page_size = kPageHeaderSize + segments + data.size();
    const std::size_t start = output_.size();
    output_.resize(start + page_size);
    const std::span<std::uint8_t> page = std::span(output_).subspan(start, page_size);

    std::uint8_t header_type = first_page_written_ ? 0 : kBeginningOfStream;
    if (packet.discard) header_type |= kEndOfStream;
    const std::int64_t granule =
        saturating_add(packet.pts, std::max<std::int64_t>(packet.duration, 0));

    std::ranges::copy(std::string_view("OggS"), page.begin());
    page[kVersionOffset] = 0;
    page[kHeaderTypeOffset] = header_type;
    store_le(page, kGranuleOffset, static_cast<std::uint64_t>(granule), 8);
    store_le(page, kSerialOffset, serial_, 4);
    store_le(page, kSequenceOffset, sequence_, 4);
    store_le(page, kCrcOffset, 0, 4);
    page[kSegmentCountOffset] = static_cast<std::uint8_t>(segments);
    const auto lacing = page.subspan(kPageHeaderSize, segments);
    std::ranges::fill(lacing.first(segments - 1), kSegmentMax);
    lacing.back() = static_cast<std::uint8_t>(data.size() % 255);
    std::ranges::copy(data, page.begin() + static_cast<std::ptrdiff_t>(kPageHeaderSize + segments));
    store_le(page, kCrcOffset, ogg_crc(page), 4);

    first_page_written_ = true;
    ++sequence_;
    return {};
}

std::vector<std::uint8_t> OggMuxer::take_bytes() {
    std::vector<std::uint8_t> bytes;
    bytes.swap(output_);
    return bytes;
}

}  // namespace tavrinel::container::ogg

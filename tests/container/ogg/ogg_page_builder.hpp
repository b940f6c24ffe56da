/*
 * Assembles Ogg pages byte by byte, so that a test can choose headers and lacing freely, including
 * page sequences that break the continuation rules. The two shortcut functions only fill in a
 * PageSpec, and make_page lays out header, lacing and body and seals them with the CRC. Lacing and
 * body are not checked against each other. Both shortcuts leave the sequence number at 0, so a
 * test that needs another one has to call make_page itself.
 */
#pragma once
// Hand-made Ogg pages for the reader tests: any header type, lacing and body, with a valid CRC.

#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "container/ogg/ogg_crc.hpp"
#include "container/ogg/ogg_page.hpp"
#include "core/byte_writer.hpp"

namespace tavrinel::container::ogg::testing {

// The shortcuts below initialise this by position, so a new or moved member means changing them
// too.
struct PageSpec {
    std::uint8_t header_type = 0;
    std::int64_t granule = 0;
    std::uint32_t serial = 1;
    std::uint32_t sequence = 0;
    std::vector<std::uint8_t> lacing;
    std::vector<std::uint8_t>
        body;  // empty: as many bytes as the lacing asks, counting up from `fill`
    std::uint8_t fill = 0;
};

inline std::vector<std::uint8_t> make_page(const PageSpec& spec) {
    std::vector<std::uint8_t> body = spec.body;
    if (body.empty()) {
        // The start value is a size_t so that the sum is not cut to a byte: lacing {255, 10} asks
        // for 265 bytes.
        body.resize(std::accumulate(spec.lacing.begin(), spec.lacing.end(), std::size_t{0}));
        std::iota(body.begin(), body.end(), spec.fill);
    }
    // The vector starts zeroed, which leaves the version at 0 and the CRC field at 0 until the
    // last step.
    std::vector<std::uint8_t> page(kPageHeaderSize + spec.lacing.size() + body.size());
    const std::span<std::uint8_t> bytes(page);
    bytes[0] = 'O';
    bytes[1] = 'g';
    bytes[2] = 'g';
    bytes[3] = 'S';
    bytes[kHeaderTypeOffset] = spec.header_type;
    store_le(bytes, kGranuleOffset, static_cast<std::uint64_t>(spec.granule), 8);
    store_le(bytes, kSerialOffset, spec.serial, 4);
    store_le(bytes, kSequenceOffset, spec.sequence, 4);
    // The count is a single byte, so the lacing may have at most 255 values.
    bytes[kSegmentCountOffset] = static_cast<std::uint8_t>(spec.lacing.size());
    std::copy(spec.lacing.begin(), spec.lacing.end(), page.begin() + kPageHeaderSize);
    std::copy(body.begin(), body.end(),
              page.begin() + static_cast<std::ptrdiff_t>(kPageHeaderSize + spec.lacing.size()));
    // This has to stay the last write. The CRC covers the whole page with its own field still
    // zero, and a byte changed afterwards makes the page fail its check.
    store_le(bytes, kCrcOffset, ogg_crc(page), 4);
    return page;
}

// A page with the given lacing and a body counting up from `fill`.
inline std::vector<std::uint8_t> laced_page(std::uint8_t header_type, std::int64_t granule,
                                            std::vector<std::uint8_t> lacing, std::uint8_t fill = 0,
                                            std::uint32_t serial = 1) {
    return make_page(PageSpec{header_type, granule, serial, 0, std::move(lacing), {}, fill});
}

// A page holding whole packets, laced in order.
inline std::vector<std::uint8_t> packets_page(const std::vector<std::vector<std::uint8_t>>& packets,
                                              std::int64_t granule, std::uint8_t header_type = 0,
                                              std::uint32_t serial = 1) {
    PageSpec spec{header_type, granule, serial, 0, {}, {}, 0};
    for (const auto& packet : packets) {
        // A 255-byte packet becomes 255, 0 and an empty one becomes a single 0, so each packet is
        // closed on this page.
        spec.lacing.insert(spec.lacing.end(), packet.size() / 255, 255);
        spec.lacing.push_back(static_cast<std::uint8_t>(packet.size() % 255));
        spec.body.insert(spec.body.end(), packet.begin(), packet.end());
    }
    return make_page(spec);
}

inline void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace tavrinel::container::ogg::testing

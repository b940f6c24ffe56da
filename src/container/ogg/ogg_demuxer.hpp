#pragma once
// The Ogg page reader: takes bytes in pieces of any size and hands out whole packets, joined
// across pages where a page leaves its last packet unfinished.
//
// Pages are read as soon as they are complete, so the reader never holds more than one
// unfinished page of input. The first malformed page stops it for good: packets read before it
// still come out, then every poll answers the page's error and further input is dropped.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "container/ogg/ogg_error.hpp"
#include "container/ogg/ogg_page_packet.hpp"
#include "core/result.hpp"

namespace tavrinel::container::ogg {

// A packet continued over pages may grow to this size and no further: a comment header with
// cover art runs to a few MiB, and nothing else in an Ogg audio stream comes near.
inline constexpr std::size_t kMaxJoinedPacketSize = std::size_t{16} << 20;

class OggDemuxer {
public:
    void push_bytes(std::span<const std::uint8_t> bytes);

    // The oldest packet read; none when no whole packet is ready yet.
    Result<std::optional<OggPagePacket>, OggError> poll_packet();

private:
    // Reads every complete page at the front of `input`; answers the bytes they took.
    std::size_t read_pages(std::span<const std::uint8_t> input);
    // The size of the page at the front of `input`, none while it is incomplete.
    std::optional<std::size_t> complete_page_size(std::span<const std::uint8_t> input);
    void read_page(std::span<const std::uint8_t> page);
    // Appends to the unfinished packet; false, with the error set, past the size limit.
    bool join_partial(std::span<const std::uint8_t> piece);

    std::vector<std::uint8_t> input_;
    std::vector<std::uint8_t> partial_;
    bool partial_pending_ = false;
    std::deque<OggPagePacket> packets_;
    std::optional<OggError> error_;
};

}  // namespace tavrinel::container::ogg

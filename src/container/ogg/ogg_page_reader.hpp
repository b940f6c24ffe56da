#pragma once
// Ogg pages to packets: reads the page at the front of a push buffer once it is complete and
// hands out the packets that end on it, joined across pages where a page leaves its last packet
// unfinished. One page at a time, so what a page's packets cost is bounded by the page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/ogg/ogg_error.hpp"
#include "container/ogg/ogg_page_packet.hpp"
#include "core/push_buffer.hpp"
#include "core/result.hpp"

namespace tavrinel::container::ogg {

// A packet continued over pages may grow to this size and no further: a comment header with
// cover art runs to a few MiB, and nothing else in an Ogg audio stream comes near.
inline constexpr std::size_t kMaxJoinedPacketSize = std::size_t{16} << 20;

class OggPageReader {
public:
    // When the page at the front of `input` is complete: consumes it and appends the packets
    // ending on it to `packets` (none for a page that only continues a packet), answering true.
    // False while the page is incomplete. A malformed page answers its error, with nothing
    // appended; the reader is then of no further use.
    Result<bool, OggError> read_page(PushBuffer& input, std::vector<OggPagePacket>& packets);

private:
    // The size of the page at the front of `input`, none while it is incomplete.
    static Result<std::optional<std::size_t>, OggError> complete_page_size(
        std::span<const std::uint8_t> input);
    Status<OggError> read_packets(std::span<const std::uint8_t> page,
                                  std::vector<OggPagePacket>& packets);
    // Appends to the unfinished packet; refused past the size limit.
    Status<OggError> join_partial(std::span<const std::uint8_t> piece);

    std::vector<std::uint8_t> partial_;
    bool partial_pending_ = false;
};

}  // namespace tavrinel::container::ogg

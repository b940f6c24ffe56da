#pragma once
// The Ogg reader as hosts use it: pages to packets (OggPageReader), the logical stream identified
// as Opus or Vorbis from its identification header, and every later packet of that stream handed
// out as a MediaPacket timed in 1/sample rate from its page's granule position.
//
// Packets before the identification header are dropped; after it, packets of other logical
// streams (another serial number) are ignored. The identification header itself becomes the
// stream's codec configuration; the comment and setup headers come out as packets of duration 0.
// A malformed page is reported once by poll_packet, after the packets of the pages before it, and
// stops the reader for good: what it held is dropped, and so is every later push.
//
// Pages are read as packets are polled, one page at a time, so the packets waiting are never
// more than one page's, however many empty packets the input's pages declare.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "container/ogg/ogg_error.hpp"
#include "container/ogg/ogg_page_clock.hpp"
#include "container/ogg/ogg_page_reader.hpp"
#include "container/ogg/vorbis_durations.hpp"
#include "core/media_packet.hpp"
#include "core/push_buffer.hpp"
#include "core/push_reader.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::ogg {

class OggDemuxer {
public:
    using Error = OggError;

    // Unread input held at most. A host that pushes more without polling is refused rather than
    // let the buffer grow without end.
    static constexpr std::size_t kMaxUnreadBytes = std::size_t{64} << 20;

    // Appends to the unread input (refused, appending nothing, past kMaxUnreadBytes) and reads
    // pages until the stream is identified, so the stream list is current when this returns.
    Status<OggError> push_bytes(std::span<const std::uint8_t> bytes);

    // The oldest packet, none while more input is needed (or once stopped), or the error of a
    // malformed page, after which the reader is stopped.
    Result<std::optional<MediaPacket>, OggError> poll_packet();

    // At most one stream: empty until the identification header has been read.
    const std::vector<StreamInfo>& streams() const { return streams_; }
    bool stopped() const { return input_.released(); }

private:
    struct HeldPacket {
        Bytes data;
        std::int64_t duration = 0;
    };

    // Reads the next page into ready_; false while it is incomplete. An error stops the reader.
    Result<bool, OggError> read_page();
    void take(OggPagePacket&& packet);
    void identify(const OggPagePacket& packet);
    std::int64_t duration_of(std::span<const std::uint8_t> packet);
    void release_page(std::int64_t granule_position, bool end_of_stream);
    void stop();

    PushBuffer input_{kMaxUnreadBytes};
    OggPageReader pages_;
    std::vector<OggPagePacket> page_packets_;  // the page being read, reused
    std::optional<OggError> error_;            // met while identifying, for the next poll
    std::vector<StreamInfo> streams_;
    std::uint32_t serial_ = 0;
    std::optional<VorbisDurations> vorbis_;
    std::optional<OggPageClock> clock_;
    std::vector<HeldPacket> held_;  // the packets of the page being read, waiting for their times
    std::deque<MediaPacket> ready_;
};

static_assert(PushReader<OggDemuxer>);

}  // namespace tavrinel::container::ogg

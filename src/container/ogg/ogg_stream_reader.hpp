#pragma once
// The Ogg reader as hosts use it: pages to packets (OggDemuxer), the logical stream identified
// as Opus or Vorbis from its identification header, and every later packet of that stream handed
// out as a MediaPacket timed in 1/sample rate from its page's granule position.
//
// Packets before the identification header are dropped; after it, packets of other logical
// streams (another serial number) are ignored. The identification header itself becomes the
// stream's codec configuration; the comment and setup headers come out as packets of duration 0.
// A malformed page ends the packet flow for good, silently: polls then answer none.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "container/ogg/ogg_demuxer.hpp"
#include "container/ogg/ogg_page_clock.hpp"
#include "container/ogg/vorbis_durations.hpp"
#include "core/media_packet.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::ogg {

class OggStreamReader {
public:
    // Reads every page the bytes complete, so the stream list is current when this returns.
    void push_bytes(std::span<const std::uint8_t> bytes);

    std::optional<MediaPacket> poll_packet();

    // At most one stream: empty until the identification header has been read.
    const std::vector<StreamInfo>& streams() const { return streams_; }

private:
    struct HeldPacket {
        Bytes data;
        std::int64_t duration = 0;
    };

    void take(OggPagePacket&& packet);
    void identify(const OggPagePacket& packet);
    std::int64_t duration_of(std::span<const std::uint8_t> packet);
    void release_page(std::int64_t granule_position, bool end_of_stream);

    OggDemuxer pages_;
    std::vector<StreamInfo> streams_;
    std::uint32_t serial_ = 0;
    std::optional<VorbisDurations> vorbis_;
    std::optional<OggPageClock> clock_;
    std::vector<HeldPacket> held_;  // the packets of the page being read, waiting for their times
    std::deque<MediaPacket> ready_;
};

}  // namespace tavrinel::container::ogg

#pragma once
// The generic demuxer: one reader behind push, poll and the stream list, for MP4 (plain or
// fragmented, with Common Encryption) or WebM. The format is fixed at construction; the input is
// never sniffed. Malformed input is the reader's business: a push never fails, and what the
// reader cannot use simply yields no streams or packets.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "container/isobmff/reader/isobmff_demuxer.hpp"
#include "container/webm/webm_demuxer.hpp"
#include "core/media_packet.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"

namespace tavrinel::container::generic {

enum class ContainerFormat : std::uint8_t { Mp4, WebM };

class ContainerDemuxer {
public:
    explicit ContainerDemuxer(ContainerFormat format);

    ContainerFormat format() const;

    // Hands the bytes to the reader (an empty slice is allowed); MP4 then rebuilds its stream list
    // when the reader's track count changed. WebM's list is the reader's own.
    void push_bytes(std::span<const std::uint8_t> data);

    // The oldest packet the reader has ready; none until more input arrives.
    std::optional<MediaPacket> poll_packet();

    // In the reader's track order; empty until the reader knows a track.
    const std::vector<StreamInfo>& streams() const;

    // MP4 only: the one key for every protected track, used for samples emitted by later pushes;
    // the key replaced or cleared is wiped. False on a WebM demuxer, which then changes nothing.
    bool set_decryption_key(std::span<const std::uint8_t, 16> key);
    bool clear_decryption_key();

private:
    void refresh_mp4_streams(const isobmff::IsoBmffDemuxer& reader);

    std::variant<isobmff::IsoBmffDemuxer, webm::WebMDemuxer> reader_;
    std::vector<StreamInfo> streams_;
};

}  // namespace tavrinel::container::generic

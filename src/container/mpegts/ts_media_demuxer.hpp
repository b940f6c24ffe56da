#pragma once
// The transport stream reader as the container exports see it: TsDemuxer's PES packets as
// MediaPackets (stream id = PID, times in 1/90000) and its streams as StreamInfos. Reader errors
// are not reported: what the reader could not use is passed over and reading goes on.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/mpegts/ts_demuxer.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::mpegts {

// The description of one stream of the PMT: time base 1/90000, no size, rate or configuration.
StreamInfo ts_stream_info(const TsStream& stream);

class TsMediaDemuxer {
public:
    // Appends to the reader's input (refused past TsDemuxer::kMaxUnreadBytes); the descriptions
    // are not refreshed here.
    Status<TsError> push_bytes(std::span<const std::uint8_t> bytes) {
        return reader_.push_bytes(bytes);
    }

    // The next packet of a described stream; none when the reader needs more bytes.
    std::optional<MediaPacket> poll_packet();

    // The packets still being gathered, of described streams, in ascending PID order.
    std::vector<MediaPacket> finish();

    // One description per stream of the last PMT, rebuilt whenever the PMT's content changes.
    const std::vector<StreamInfo>& streams() const { return infos_; }

private:
    void refresh_stream_infos();
    bool described(std::uint16_t pid) const;
    static MediaPacket to_media_packet(TsPesPacket&& packet);

    TsDemuxer reader_;
    std::vector<TsStream> described_;  // what infos_ was built from
    std::vector<StreamInfo> infos_;
};

}  // namespace tavrinel::container::mpegts

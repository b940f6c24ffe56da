#pragma once
// The transport stream reader as the container exports see it: TsDemuxer's PES packets as
// MediaPackets (stream id = PID, times in 1/90000) and its streams as StreamInfos. Damaged input
// is reported once by poll_packet and passed over: reading goes on after it, and the reader never
// stops for good.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/mpegts/ts_demuxer.hpp"
#include "core/media_packet.hpp"
#include "core/push_reader.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::mpegts {

// The description of one stream of the PMT: time base 1/90000, no size, rate or configuration.
StreamInfo ts_stream_info(const TsStream& stream);

class TsMediaDemuxer {
public:
    using Error = TsError;

    // Appends to the reader's input (refused past TsDemuxer::kMaxUnreadBytes); the descriptions
    // are not refreshed here.
    Status<TsError> push_bytes(std::span<const std::uint8_t> bytes) {
        return reader_.push_bytes(bytes);
    }

    // The next packet of a described stream, none when the reader needs more bytes, or what was
    // wrong with the input just passed over.
    Result<std::optional<MediaPacket>, TsError> poll_packet();

    // The packets still being gathered, of described streams, in ascending PID order.
    std::vector<MediaPacket> finish();

    // One description per stream of the last PMT, rebuilt whenever the PMT's content changes.
    const std::vector<StreamInfo>& streams() const { return infos_; }
    // Damage is passed over, so the reader never stops.
    bool stopped() const { return false; }

private:
    void refresh_stream_infos();
    bool described(std::uint16_t pid) const;
    static MediaPacket to_media_packet(TsPesPacket&& packet);

    TsDemuxer reader_;
    std::vector<TsStream> described_;  // what infos_ was built from
    std::vector<StreamInfo> infos_;
};

static_assert(PushReader<TsMediaDemuxer>);

}  // namespace tavrinel::container::mpegts

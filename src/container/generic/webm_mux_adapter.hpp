#pragma once
// The generic muxer's WebM side: each registered stream becomes a WebM track numbered by its
// stream id, and every packet a SimpleBlock at its pts, converted from the stream's time base to
// the writer's millisecond timecodes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "container/generic/webm_mux_adapter_error.hpp"
#include "container/webm/webm_muxer.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"
#include "core/time_base.hpp"

namespace tavrinel::container::generic {

// t in `time_base` as the nearest whole millisecond (halves upward); none when the time base has
// a zero denominator or the result leaves the signed 64-bit range.
std::optional<std::int64_t> to_milliseconds(std::int64_t t, TimeBase time_base);

class WebMMuxAdapter {
public:
    // A default WebM writer (1 ms timecodes, 32 blocks per cluster), no tracks, not begun.
    WebMMuxAdapter() = default;

    // NoCodecId for a codec WebM does not carry; UnregisteredStream after begin; Mux when the
    // writer refuses the track (stream id 0 or one already registered) or its time base has a
    // zero numerator or denominator (every time would read back as 0).
    Status<WebMMuxAdapterError> add_track(StreamInfo stream);

    // Writes the header; a second call does nothing.
    void begin();

    // UnregisteredStream for a stream never registered or before begin; Mux when the writer
    // refuses the frame, a pts more than 32,768 ms before 0 or out of range once converted
    // included.
    Status<WebMMuxAdapterError> push_packet(const MediaPacket& packet);

    // Appends every output byte not yet polled; returns how many (0 before begin).
    std::size_t poll_bytes(std::vector<std::uint8_t>& out);

    // Closes the open Cluster so that its bytes can be polled.
    void flush();

    bool begun() const { return started_.has_value(); }
    const std::vector<StreamInfo>& tracks() const { return tracks_; }

private:
    std::optional<webm::WebMMuxer> setup_ = webm::WebMMuxer();  // before begin
    std::optional<webm::WebMMuxer> started_;                    // after begin
    std::vector<StreamInfo> tracks_;
};

}  // namespace tavrinel::container::generic

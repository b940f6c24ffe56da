#pragma once
// The generic muxer's fragmented MP4 side: registers streams as tracks of an IsoBmffMuxer,
// begins, and passes packets on as samples. Encode sessions drive one of their own directly, in
// this order: add the video track, begin, set the track's configuration, push, poll, flush.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "container/generic/mp4_mux_adapter_error.hpp"
#include "container/isobmff/writer/isobmff_muxer.hpp"
#include "core/bytes.hpp"
#include "core/media_packet.hpp"
#include "core/result.hpp"
#include "core/stream_info.hpp"

namespace tavrinel::container::generic {

class Mp4MuxAdapter {
public:
    // Fragment batch 30, no placements, no tracks, not begun.
    Mp4MuxAdapter() = default;
    // A batch of 0 counts as 1.
    static Mp4MuxAdapter with_fragment_batch(std::size_t batch);

    // The writer records where every sample it writes lands (poll_placements).
    void enable_placements();

    // Registers the stream as a track and answers its stream id. NoSampleEntry for a codec
    // without an MP4 sample entry of its own; the writer's InvalidTrack after begin, for a stream
    // id already registered, or any track the writer refuses (see IsoBmffMuxer::register_track).
    // The sample rate and channel count of an audio stream are not part of the registration.
    Result<std::uint32_t, Mp4MuxAdapterError> add_track(StreamInfo stream);

    // Fixes the registered tracks; samples are accepted from now on. A second call puts a fresh
    // default writer in place and drops the one that was there, with its unpolled output.
    void begin();

    // Stores the bytes as the track's codec configuration while the track has none and the
    // initialisation segment is not written; dropped in every other case and before begin.
    void set_track_config(std::uint32_t stream_id, Bytes config);

    // The writer's InvalidSample before begin or for a packet the tracks cannot take.
    Status<Mp4MuxAdapterError> push_packet(const MediaPacket& packet);

    // Appends every output byte not yet polled; returns how many (0 before begin).
    std::size_t poll_bytes(std::vector<std::uint8_t>& out);

    // Moves every placement not yet polled to the end of `out`.
    void poll_placements(std::vector<isobmff::SamplePlacement>& out);

    // Closes every track's pending fragment, tracks in ascending stream id order. Later packets
    // start new fragments.
    void flush();

    bool begun() const { return started_.has_value(); }
    const std::vector<StreamInfo>& tracks() const { return tracks_; }

private:
    explicit Mp4MuxAdapter(isobmff::IsoBmffMuxer writer) : setup_(std::move(writer)) {}

    std::optional<isobmff::IsoBmffMuxer> setup_ = isobmff::IsoBmffMuxer();  // before begin
    std::optional<isobmff::IsoBmffMuxer> started_;                          // after begin
    std::vector<StreamInfo> tracks_;
};

}  // namespace tavrinel::container::generic

/*
 * Drives a fragmented MP4 writer through two phases kept in two optionals: one holds the writer
 * while tracks are registered, the other once begin has moved it across. Which one is filled
 * decides whether a call is refused, ignored or forwarded. Output is pulled by polling after
 * packets are pushed.
 */
#include "container/generic/mp4_mux_adapter.hpp"

#include <utility>

#include "container/codec_map.hpp"

namespace tavrinel::container::generic {

using isobmff::IsoBmffError;

Mp4MuxAdapter Mp4MuxAdapter::with_fragment_batch(std::size_t batch) {
    return Mp4MuxAdapter(isobmff::IsoBmffMuxer::with_fragment_batch(batch));
}

void Mp4MuxAdapter::enable_placements() {
    // At most one of the two is filled, so the setting reaches the current writer; made before
    // begin, it moves along with it.
    if (setup_) setup_->enable_placements();
    if (started_) started_->enable_placements();
}

Result<std::uint32_t, Mp4MuxAdapterError> Mp4MuxAdapter::add_track(StreamInfo stream) {
    const auto kind = mp4_codec_kind(stream.codec);
    // The codec is tested first, so an unsupported one gets this error even after begin.
    if (!kind) return Err(Mp4MuxAdapterError::no_sample_entry(stream.codec));
    if (!setup_) return Err(Mp4MuxAdapterError::mux(IsoBmffError::invalid_track()));
    isobmff::Mp4TrackConfig track;
    track.codec_config = stream.codec_config;
    track.time_base = stream.time_base;
    track.stream_id = stream.stream_id;
    if (stream.is_video()) {
        track.width = stream.width;
        track.height = stream.height;
    }
    track.kind = *kind;
    const auto registered = setup_->register_track(std::move(track));
    if (!registered.ok()) return Err(Mp4MuxAdapterError::mux(registered.error()));
    // Recorded only once the writer has accepted the track, so the list never shows a refused
    // stream.
    tracks_.push_back(std::move(stream));
    return tracks_.back().stream_id;
}

void Mp4MuxAdapter::begin() {
    if (setup_) {
        started_ = std::move(setup_);
        // A moved-from optional still counts as filled; without the reset, add_track would go on
        // registering into the emptied writer.
        setup_.reset();
    } else {
        started_ = isobmff::IsoBmffMuxer();
    }
}

void Mp4MuxAdapter::set_track_config(std::uint32_t stream_id, Bytes config) {
    if (started_) started_->set_track_config(stream_id, std::move(config));
}

Status<Mp4MuxAdapterError> Mp4MuxAdapter::push_packet(const MediaPacket& packet) {
    if (!started_) return Err(Mp4MuxAdapterError::mux(IsoBmffError::invalid_sample()));
    const auto pushed = started_->push_sample(isobmff::Sample{packet.payload, packet.pts, packet.dts,
                                                              packet.duration, packet.stream_id,
                                                              packet.keyframe, packet.discard});
    if (!pushed.ok()) return Err(Mp4MuxAdapterError::mux(pushed.error()));
    return {};
}

std::size_t Mp4MuxAdapter::poll_bytes(std::vector<std::uint8_t>& out) {
    return started_ ? started_->poll_bytes(out) : 0;
}

void Mp4MuxAdapter::poll_placements(std::vector<isobmff::SamplePlacement>& out) {
    if (started_) started_->poll_placements(out);
}

void Mp4MuxAdapter::flush() {
    if (started_) started_->finish();
}

}  // namespace tavrinel::container::generic

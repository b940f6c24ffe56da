#pragma once
// Video frames to a fragmented MP4 byte stream on the caller's thread: each written frame runs
// through the session's filters and its encoder, and every packet the encoder has ready is in the
// writer before the call returns. The bytes written so far can be collected at any time; finish
// ends the encoder, closes every fragment and hands over the rest.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "container/generic/mp4_mux_adapter.hpp"
#include "core/audio_frame.hpp"
#include "core/result.hpp"
#include "core/video_frame.hpp"
#include "encoder/video_encoder.hpp"
#include "session/encode_audio_track.hpp"
#include "session/encode_session_error.hpp"
#include "session/encode_session_filters.hpp"
#include "session/frame_filter.hpp"

namespace tavrinel::session {

class EncodeSession {
public:
    // Takes the encoder over and registers one video track described by its current description;
    // a track the writer refuses is Mux (the encoder is dropped with the result).
    static Result<EncodeSession, EncodeSessionError> open(std::unique_ptr<encoder::VideoEncoder> encoder);
    // The same with an audio track registered beside the video track.
    static Result<EncodeSession, EncodeSessionError> open_with_audio(std::unique_ptr<encoder::VideoEncoder> encoder,
                                                                     EncodeAudioTrack audio);

    EncodeSession(EncodeSession&&) noexcept = default;
    EncodeSession& operator=(EncodeSession&&) noexcept = default;
    // The encoder, the writer with its tracks (bytes not collected are lost), the filters, then
    // the audio track.
    ~EncodeSession();

    // Filters run in the order added, on frames in memory only.
    void add_filter(std::unique_ptr<FrameFilter> filter) { filters_.push_back(std::move(filter)); }

    // The frame is borrowed. A failure means the frame was not taken: a write may be done again. A
    // frame taken whose packets could not all be written makes the next write (or finish) answer
    // that failure without taking its own frame. A failed write leaves the session usable; packets
    // pushed before the failure stay written.
    Status<EncodeSessionError> write_frame(const VideoFrame& frame);
    // Pushes every packet the encoder has ready. A refusal by the writer stops the drain: that
    // packet is dropped, later ones stay in the encoder for the next drain.
    Status<EncodeSessionError> drain_encoder();
    Status<EncodeSessionError> set_bitrate(std::uint32_t bits_per_second);

    // Capture and render PCM for the audio track; NoAudioTrack without one. The capture frame's
    // encoded packets are in the writer before the call returns.
    Status<EncodeSessionError> write_audio(const AudioFrame& frame);
    Status<EncodeSessionError> write_render_audio(const AudioFrame& frame);

    // Appends every byte the writer produced and not yet handed out; answers how many.
    std::size_t poll_bytes(std::vector<std::uint8_t>& out) { return muxer_.poll_bytes(out); }

    // Ends the encoder (and the audio encoder), pushes what they still hold, closes every
    // fragment and answers every byte not yet collected. The session is torn down before the
    // answer is returned; on failure the bytes are lost.
    static Result<std::vector<std::uint8_t>, EncodeSessionError> finish(EncodeSession session);

    std::uint32_t video_track() const { return video_track_; }
    std::optional<std::uint32_t> audio_track() const;

private:
    EncodeSession(container::generic::Mp4MuxAdapter muxer, std::unique_ptr<encoder::VideoEncoder> encoder,
                  std::uint32_t video_track, std::optional<EncodeAudioTrack> audio);
    static Result<EncodeSession, EncodeSessionError> open_tracks(std::unique_ptr<encoder::VideoEncoder> encoder,
                                                                 std::optional<EncodeAudioTrack> audio);

    Status<EncodeSessionError> encode(const VideoFrame& frame);
    Status<EncodeSessionError> push_audio_packets(EncodeAudioTrack& track);
    Status<EncodeSessionError> finish_audio();

    // Declared in reverse teardown order: members go from the last to the first.
    std::optional<EncodeAudioTrack> audio_;
    EncodeSessionFilters filters_;
    container::generic::Mp4MuxAdapter muxer_;
    std::unique_ptr<encoder::VideoEncoder> encoder_;
    std::uint32_t video_track_ = 0;
    // The failure of the drain after a frame the encoder took, for the next write or finish.
    std::optional<EncodeSessionError> unreported_;
};

}  // namespace tavrinel::session

/*
 * Drives video frames through the filters and the encoder, and audio through an optional track,
 * into one MP4 writer, wrapping each part's failure as an EncodeSessionError. open_tracks
 * registers the tracks and starts the writer before the session is constructed. Video packets
 * reach the writer through drain_encoder and audio packets through push_audio_packets, both loops
 * that poll until nothing is ready. finish ends the video encoder, then the audio track, then the
 * writer, and collects the bytes last.
 */
#include "session/encode_session.hpp"

#include <utility>

namespace tavrinel::session {

namespace {

using container::generic::ContainerMuxError;
using container::generic::Mp4MuxAdapter;

// Wraps twice: the adapter's error becomes the MP4 case of ContainerMuxError, which becomes the
// Mux kind of the session's error.
EncodeSessionError mux_error(const container::generic::Mp4MuxAdapterError& error) {
    return EncodeSessionError::mux(ContainerMuxError::mp4(error));
}

}  // namespace

EncodeSession::EncodeSession(Mp4MuxAdapter muxer, std::unique_ptr<encoder::VideoEncoder> encoder, std::uint32_t video_track,
                             std::optional<EncodeAudioTrack> audio)
    : audio_(std::move(audio)), muxer_(std::move(muxer)), encoder_(std::move(encoder)), video_track_(video_track) {}

EncodeSession::~EncodeSession() = default;

Result<EncodeSession, EncodeSessionError> EncodeSession::open(std::unique_ptr<encoder::VideoEncoder> encoder) {
    return open_tracks(std::move(encoder), std::nullopt);
}

Result<EncodeSession, EncodeSessionError> EncodeSession::open_with_audio(std::unique_ptr<encoder::VideoEncoder> encoder,
                                                                         EncodeAudioTrack audio) {
    return open_tracks(std::move(encoder), std::move(audio));
}

// Shared by both open functions; a null encoder trips the check before anything is registered.
Result<EncodeSession, EncodeSessionError> EncodeSession::open_tracks(std::unique_ptr<encoder::VideoEncoder> encoder,
                                                                     std::optional<EncodeAudioTrack> audio) {
    TAV_CHECK(encoder != nullptr);
    Mp4MuxAdapter muxer;
    // A refused registration drops the encoder before the writer.
    const auto refused = [&](const container::generic::Mp4MuxAdapterError& error) {
        // The muxer is a local and would be destroyed before the encoder parameter, so the encoder
        // has to be reset by hand to go first.
        encoder.reset();
        return Err(mux_error(error));
    };
    const auto video = muxer.add_track(encoder->stream_info());
    if (!video.ok()) return refused(video.error());
    if (audio) {
        // Works on a copy of the description, so the new stream id is only what the writer sees.
        // With the video registered as 1, the audio asks for 2.
        StreamInfo description = audio->writer_description();
        // The writer keys tracks by stream id; the audio track takes the one after the video's.
        description.stream_id = *video + 1;
        const auto registered = muxer.add_track(std::move(description));
        if (!registered.ok()) return refused(registered.error());
        // The track stamps its packets with this id, so it takes the one the writer answered and
        // not the one asked for.
        audio->set_track_id(*registered);
    }
    // Comes after both registrations; a refused track returns before the writer is started.
    muxer.begin();
    return EncodeSession(std::move(muxer), std::move(encoder), *video, std::move(audio));
}

std::optional<std::uint32_t> EncodeSession::audio_track() const {
    if (!audio_) return std::nullopt;
    return audio_->track_id();
}

Status<EncodeSessionError> EncodeSession::write_frame(const VideoFrame& frame) {
    // The exchange empties the slot, so a kept failure is answered once and writing the same frame
    // again goes on to the encoder.
    if (unreported_) return Err(*std::exchange(unreported_, std::nullopt));
    if (filters_.empty()) {
        if (auto encoded = encode(frame); !encoded.ok()) return encoded;
    } else {
        // Checked only when there are filters: without any, a GPU frame goes straight to the
        // encoder.
        if (frame.gpu() != nullptr) return Err(EncodeSessionError::filter(FrameFilterError::gpu_frame_unsupported()));
        VideoFrame filtered = frame;  // shares the bytes
        for (std::size_t i = 0; i < filters_.size(); ++i) {
            // Each filter takes over the previous one's result. A failure returns before the
            // encoder has seen the frame, so the caller's own frame can be written again.
            auto applied = filters_.at(i).apply(std::move(filtered));
            if (!applied.ok()) return Err(EncodeSessionError::filter(applied.error()));
            filtered = std::move(applied).value();
        }
        if (auto encoded = encode(filtered); !encoded.ok()) return encoded;
    }
    // The frame is taken: a drain that fails now is the next call's answer.
    if (auto drained = drain_encoder(); !drained.ok()) unreported_ = drained.error();
    return {};
}

// Kept apart from draining so that write_frame can tell a frame the encoder refused, which is
// answered at once, from a drain that failed after the frame was taken.
Status<EncodeSessionError> EncodeSession::encode(const VideoFrame& frame) {
    const auto encoded = encoder_->encode(frame);
    if (!encoded.ok()) return Err(EncodeSessionError::encoder(encoded.error()));
    return {};
}

Status<EncodeSessionError> EncodeSession::drain_encoder() {
    for (;;) {
        auto polled = encoder_->poll_packet();
        if (!polled.ok()) return Err(EncodeSessionError::encoder(polled.error()));
        if (!polled->has_value()) return {};
        MediaPacket packet = std::move(**polled);
        // The description is read again for each packet, so codec config that was empty at
        // registration, or has changed since, reaches the writer before the packet does.
        const StreamInfo& info = encoder_->stream_info();
        if (info.is_video() && !info.codec_config.empty()) muxer_.set_track_config(video_track_, info.codec_config);
        packet.stream_id = video_track_;
        const auto pushed = muxer_.push_packet(packet);
        if (!pushed.ok()) return Err(mux_error(pushed.error()));
    }
}

Status<EncodeSessionError> EncodeSession::set_bitrate(std::uint32_t bits_per_second) {
    const auto set = encoder_->set_bitrate(bits_per_second);
    if (!set.ok()) return Err(EncodeSessionError::encoder(set.error()));
    return {};
}

// A refused capture frame returns before any packet is polled. A failure while pushing packets is
// answered here directly; unreported_ holds only video drain failures.
Status<EncodeSessionError> EncodeSession::write_audio(const AudioFrame& frame) {
    if (!audio_) return Err(EncodeSessionError::no_audio_track());
    if (auto pushed = audio_->push_capture(frame); !pushed.ok()) return pushed;
    return push_audio_packets(*audio_);
}

// Render audio only feeds the processor as echo reference, so there are no packets to push
// afterwards.
Status<EncodeSessionError> EncodeSession::write_render_audio(const AudioFrame& frame) {
    if (!audio_) return Err(EncodeSessionError::no_audio_track());
    return audio_->push_render(frame);
}

// Packets arrive from the track already stamped with its id, so unlike the video drain nothing is
// set on them here. The track is a parameter because finish_audio has by then moved it out of
// audio_.
Status<EncodeSessionError> EncodeSession::push_audio_packets(EncodeAudioTrack& track) {
    for (;;) {
        auto polled = track.poll_packet();
        if (!polled.ok()) return Err(EncodeSessionError::encoder(polled.error()));
        if (!polled->has_value()) return {};
        const auto pushed = muxer_.push_packet(**polled);
        if (!pushed.ok()) return Err(mux_error(pushed.error()));
    }
}

// The track leaves the session first, so it goes with this call whatever its outcome.
Status<EncodeSessionError> EncodeSession::finish_audio() {
    // Needs audio_ to hold a track, which finish tests before calling.
    std::optional<EncodeAudioTrack> track = std::exchange(audio_, std::nullopt);
    const auto flushed = track->encoder().flush();
    if (!flushed.ok()) return Err(EncodeSessionError::encoder(flushed.error()));
    return push_audio_packets(*track);
}

Result<std::vector<std::uint8_t>, EncodeSessionError> EncodeSession::finish(EncodeSession session) {
    // A kept drain failure ends the call before the encoder is finished, so no bytes are answered.
    if (session.unreported_) return Err(*session.unreported_);
    const auto finished = session.encoder_->finish();
    if (!finished.ok()) return Err(EncodeSessionError::encoder(finished.error()));
    // Finishing the encoder may release packets it held back, so the drain has to follow it.
    if (auto drained = session.drain_encoder(); !drained.ok()) return Err(drained.error());
    if (session.audio_) {
        if (auto audio = session.finish_audio(); !audio.ok()) return Err(audio.error());
    }
    // The flush has to come before the poll, or the bytes of fragments still open would be missing
    // from the answer.
    session.muxer_.flush();
    std::vector<std::uint8_t> bytes;
    session.muxer_.poll_bytes(bytes);
    return bytes;
}

}  // namespace tavrinel::session

/*
 * Relabels packets as audio blocks without decoding: push_packet combines the packet's payload and
 * timing with the configured format, and poll_frame returns the blocks in push order, even after
 * close.
 */
#include "sw/pcm/pcm_decode_session.hpp"

#include <utility>

#include "sw/pop_oldest.hpp"

namespace tavrinel::sw::pcm {

Status<PcmError> PcmDecodeSession::push_packet(const MediaPacket& packet) {
    if (closed_) return Err(PcmError::Closed);
    AudioFrame frame;
    frame.payload = packet.payload;
    frame.pts = packet.pts;
    frame.duration = packet.duration;
    frame.sample_rate = sample_rate_;
    frame.channels = channels_;
    frame.format = format_;
    frames_.push_back(std::move(frame));
    return {};
}

std::optional<AudioFrame> PcmDecodeSession::poll_frame() { return pop_oldest(frames_); }

}  // namespace tavrinel::sw::pcm

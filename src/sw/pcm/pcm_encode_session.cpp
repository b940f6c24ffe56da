/*
 * Passes PCM blocks through as packets once their format, rate and channels match the
 * configuration. A mismatch returns before anything is queued, so poll_packet yields accepted
 * blocks alone, in push order.
 */
#include "sw/pcm/pcm_encode_session.hpp"

#include "sw/audio_packet.hpp"
#include "sw/pop_oldest.hpp"

namespace tavrinel::sw::pcm {

Status<PcmError> PcmEncodeSession::push_frame(const AudioFrame& frame) {
    if (closed_) return Err(PcmError::Closed);
    if (frame.format != format_) return Err(PcmError::FormatMismatch);
    if (frame.sample_rate != sample_rate_) return Err(PcmError::RateMismatch);
    if (frame.channels != channels_) return Err(PcmError::ChannelMismatch);
    packets_.push_back(audio_packet(frame.payload, frame, stream_info_.stream_id));
    return {};
}

std::optional<MediaPacket> PcmEncodeSession::poll_packet() { return pop_oldest(packets_); }

}  // namespace tavrinel::sw::pcm

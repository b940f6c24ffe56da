/*
 * Turns each Opus packet into one block of float PCM, decoding inside the push itself. open
 * settles the frame size and creates the libopus decoder before it sizes the scratch buffer; each
 * push decodes into that scratch, copies out the samples produced and queues them for poll_frame.
 * The libopus decoder carries state from packet to packet, so packets must be pushed in stream
 * order.
 */
#include "sw/opus/opus_decode_session.hpp"

#include <opus.h>

#include <cstring>
#include <utility>

#include "sw/opus/opus_session_setup.hpp"
#include "sw/pop_oldest.hpp"

namespace tavrinel::sw::opus {

void OpusDecodeSession::Destroy::operator()(OpusDecoder* decoder) const {
    opus_decoder_destroy(decoder);
}

Result<OpusDecodeSession, OpusError> OpusDecodeSession::open(const OpusDecodeConfig& config) {
    auto frame_size = opus_decode_frame_size(config.time_base, config.sample_rate);
    if (!frame_size) return Err(frame_size.error());

    int code = OPUS_OK;
    OpusDecoder* decoder = opus_decoder_create(static_cast<opus_int32>(config.sample_rate),
                                               config.channels, &code);
    // A null decoder with an OK code is reported as an allocation failure, so the error never
    // carries OPUS_OK.
    if (decoder == nullptr || code != OPUS_OK) {
        if (decoder != nullptr) opus_decoder_destroy(decoder);
        return Err(libopus_error(code != OPUS_OK ? code : OPUS_ALLOC_FAIL));
    }

    OpusDecodeSession session;
    session.decoder_.reset(decoder);
    session.frame_size_ = *frame_size;
    session.sample_rate_ = config.sample_rate;
    session.channels_ = config.channels;
    // Sized once libopus has accepted the channel count: 960 samples of stereo make 1920 floats.
    session.scratch_.assign(*frame_size * config.channels, 0.0F);
    session.stream_info_ = opus_stream_info(config.time_base, config.sample_rate, config.channels);
    return session;
}

Status<OpusError> OpusDecodeSession::push_packet(const MediaPacket& packet) {
    if (closed_) return Err(OpusError::closed());
    const auto length = libopus_length(packet.payload.size());
    if (!length) return Err(libopus_error(OPUS_INVALID_PACKET));

    // Null data with length 0 asks libopus for concealment of frame_size_ samples.
    const unsigned char* data = packet.payload.empty() ? nullptr : packet.payload.data();
    const int decoded = opus_decode_float(decoder_.get(), data,
                                          *length,
                                          scratch_.data(), static_cast<int>(frame_size_), 0);
    if (decoded < 0) return Err(libopus_error(decoded));

    // A packet may hold less than frame_size_: 480 decoded stereo samples give 480 * 2 * 4 = 3840
    // bytes.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(decoded) * channels_ * sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), scratch_.data(), samples.size());
    AudioFrame frame;
    frame.payload = Bytes::adopt(std::move(samples));
    frame.pts = packet.pts;
    frame.duration = packet.duration;
    frame.sample_rate = sample_rate_;
    frame.channels = channels_;
    frame.format = SampleFormat::F32;
    frames_.push_back(std::move(frame));
    return {};
}

std::optional<AudioFrame> OpusDecodeSession::poll_frame() { return pop_oldest(frames_); }

}  // namespace tavrinel::sw::opus

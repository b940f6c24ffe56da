/*
 * Encodes each PCM block into one Opus packet during the push and queues it for poll_packet. open
 * validates the frame duration, creates the encoder and applies the optional controls before a
 * session exists, so a session always holds a configured encoder. A push passes through two
 * buffers reused across calls: staging_ for the input samples and packet_buffer_ for the output
 * bytes, from which the packet is copied. The encoder keeps state between frames, so blocks must
 * arrive in stream order.
 */
#include "sw/opus/opus_encode_session.hpp"

#include <opus.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/byte_writer.hpp"
#include "sw/opus/opus_session_setup.hpp"
#include "sw/audio_packet.hpp"
#include "sw/pop_oldest.hpp"

namespace tavrinel::sw::opus {

namespace {

// Maps the enum by name because its values differ from libopus's own constants. A value cast from
// outside the enumerators falls past the switch to the fault.
int application_value(OpusApplication application) {
    switch (application) {
        case OpusApplication::Voip: return OPUS_APPLICATION_VOIP;
        case OpusApplication::Audio: return OPUS_APPLICATION_AUDIO;
        case OpusApplication::RestrictedLowDelay: return OPUS_APPLICATION_RESTRICTED_LOWDELAY;
    }
    raise_fault("OpusApplication outside its values");
}

// The control requests the configuration asks for, in order; libopus's first refusal.
int apply_controls(OpusEncoder* encoder, const OpusEncodeConfig& config) {
    if (config.bitrate) {
        // Clamped before the signed cast: 3000000000 becomes 2147483647 instead of turning
        // negative, and libopus gives some negative bitrates a special meaning.
        const std::uint32_t bitrate = std::min<std::uint32_t>(*config.bitrate, 0x7FFFFFFF);
        const int code = opus_encoder_ctl(encoder, OPUS_SET_BITRATE(static_cast<opus_int32>(bitrate)));
        if (code < 0) return code;
    }
    // The loss percentage is sent together with FEC because libopus weighs the expected loss when
    // it decides how much redundancy to add. Without inband_fec the configured percentage is
    // ignored.
    if (config.inband_fec) {
        int code = opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
        if (code < 0) return code;
        code = opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(config.packet_loss_percent));
        if (code < 0) return code;
    }
    return OPUS_OK;
}

}  // namespace

void OpusEncodeSession::Destroy::operator()(OpusEncoder* encoder) const {
    opus_encoder_destroy(encoder);
}

Result<OpusEncodeSession, OpusError> OpusEncodeSession::open(const OpusEncodeConfig& config) {
    auto frame_size = opus_frame_size(config.time_base, config.sample_rate);
    if (!frame_size) return Err(frame_size.error());

    int code = OPUS_OK;
    OpusEncoder* raw = opus_encoder_create(static_cast<opus_int32>(config.sample_rate),
                                           config.channels, application_value(config.application),
                                           &code);
    // Covers both a null encoder and a failing code; null with an OK code becomes OPUS_ALLOC_FAIL
    // so that the caller sees a real failure.
    if (raw == nullptr || code != OPUS_OK) {
        if (raw != nullptr) opus_encoder_destroy(raw);
        return Err(libopus_error(code != OPUS_OK ? code : OPUS_ALLOC_FAIL));
    }
    // Ownership is taken before the controls run, so a refused control destroys the encoder on the
    // early return.
    std::unique_ptr<OpusEncoder, Destroy> encoder(raw);
    code = apply_controls(encoder.get(), config);
    if (code < 0) return Err(libopus_error(code));

    OpusEncodeSession session;
    session.encoder_ = std::move(encoder);
    session.frame_size_ = *frame_size;
    session.sample_rate_ = config.sample_rate;
    session.channels_ = config.channels;
    // Reserves one full frame, 960 * 2 = 1920 floats for 20 ms of stereo at 48 kHz, so the resize
    // in push_frame need not allocate.
    session.staging_.reserve(*frame_size * config.channels);
    session.packet_buffer_ = std::make_unique<std::array<std::uint8_t, kOpusPacketCapacity>>();
    session.stream_info_ = opus_stream_info(config.time_base, config.sample_rate, config.channels);
    return session;
}

Status<OpusError> OpusEncodeSession::push_frame(const AudioFrame& frame) {
    if (closed_) return Err(OpusError::closed());
    if (frame.format != SampleFormat::F32) return Err(OpusError::unsupported_sample_format());
    if (frame.sample_rate != sample_rate_ || frame.channels != channels_) {
        return Err(OpusError::format_mismatch());
    }
    // For 960 stereo samples this is 960 * 2 * 4 = 7680 bytes. The exact match also keeps the copy
    // below within the payload, and libopus reads a full frame from staging_.
    const std::uint64_t expected = frame_size_ * channels_ * sizeof(float);
    if (frame.payload.size() != expected) {
        return Err(OpusError::frame_size_mismatch(frame_size_, expected, frame.payload.size()));
    }

    // The payload need not be aligned for floats: copy it into the reused staging buffer.
    staging_.resize(frame_size_ * channels_);
    std::memcpy(staging_.data(), frame.payload.data(), expected);
    const opus_int32 length =
        opus_encode_float(encoder_.get(), staging_.data(), static_cast<int>(frame_size_),
                          packet_buffer_->data(), static_cast<opus_int32>(packet_buffer_->size()));
    // Empties the vector but keeps its capacity for the next push.
    staging_.clear();
    if (length < 0) return Err(libopus_error(length));

    // The bytes are copied because the next push overwrites packet_buffer_.
    const std::span<const std::uint8_t> written(packet_buffer_->data(),
                                                static_cast<std::size_t>(length));
    packets_.push_back(audio_packet(Bytes::copy_of(written), frame, stream_info_.stream_id));
    return {};
}

std::optional<MediaPacket> OpusEncodeSession::poll_packet() { return pop_oldest(packets_); }

// Builds the 19-byte header: 8 magic, 1 version, 1 channels, 2 pre-skip, 4 rate, 2 gain and 1
// mapping family. Multi-byte fields are little-endian.
Bytes OpusEncodeSession::identification_header() const {
    opus_int32 lookahead = 0;
    // A failed query falls back to a pre-skip of 0, since this method has no way to report an
    // error.
    if (opus_encoder_ctl(encoder_.get(), OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK || lookahead < 0) lookahead = 0;
    // Pre-skip counts samples at 48 kHz whatever the input rate.
    const std::uint64_t pre_skip = static_cast<std::uint64_t>(lookahead) * 48000 / sample_rate_;
    std::vector<std::uint8_t> head;
    head.reserve(19);
    ByteWriter out(head);
    out.bytes(std::span(reinterpret_cast<const std::uint8_t*>("OpusHead"), 8));
    out.u8(1);  // version
    out.u8(static_cast<std::uint8_t>(channels_));
    // The field is 16 bits wide, so a larger value saturates rather than wraps. A lookahead of 104
    // samples at 16000 Hz is written as 104 * 48000 / 16000 = 312.
    out.le16(static_cast<std::uint16_t>(std::min<std::uint64_t>(pre_skip, 0xFFFF)));
    out.le32(sample_rate_);
    out.le16(0);  // output gain
    out.u8(0);    // channel mapping family: mono or stereo
    return Bytes::adopt(std::move(head));
}

}  // namespace tavrinel::sw::opus
